#pragma once

#include <QCoreApplication>
#include <QKeyEvent>
#include <QString>
#include <QWidget>

namespace dirtest {

// Delivers one key press and release to `target` as the keyboard would; an
// ignored press travels on to the parents (a dialog's default button).
inline void pressKey(QWidget* target, Qt::Key key, const QString& text = QString()) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QCoreApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QCoreApplication::sendEvent(target, &release);
}

inline void typeText(QWidget* target, const QString& text) {
  for (QChar c : text) pressKey(target, Qt::Key_unknown, QString(c));
}

}  // namespace dirtest
