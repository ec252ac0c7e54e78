#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace clientui {

// The client speaks UTF-8; the widgets speak QString. These two are the only
// conversions between them.
inline QString toQ(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}
inline std::string fromQ(const QString& text) { return text.toStdString(); }

}  // namespace clientui
