#pragma once

#include <QString>
#include <ostream>

// GoogleTest prints a QString as its text, not as a list of QChar.
inline void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}
