#pragma once

#include <QLabel>
#include <QString>

namespace clientui {

// A plain-text label with leading alignment whose text can be selected and
// copied with the mouse and the keyboard, that is a Tab stop and draws a
// focus frame while it has the focus: for the few lines an operator copies
// most (the status lines, the summary line, a tool's result). Interface
// thread.
class FocusLabel : public QLabel {
  Q_OBJECT

 public:
  explicit FocusLabel(const QString& text = QString(), QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace clientui
