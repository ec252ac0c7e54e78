#pragma once

#include <QString>

#include "clientui/widgets/focus_label.h"

namespace clientui {

// A status line: a FocusLabel in regular type wrapped at word boundaries,
// whose width never widens what holds it: a word wider than the line is cut,
// and the whole text shows as a tooltip. A screen reader finds it as a
// status bar named `accessibleName` whose text is the line's, and hears each
// new text that setStatus shows. Interface thread.
class StatusLine : public FocusLabel {
  Q_OBJECT

 public:
  StatusLine(const QString& accessibleName, const QString& text, QWidget* parent = nullptr);

  // Shows `text` and announces it to assistive technology when it differs
  // from what was shown.
  void setStatus(const QString& text);
};

}  // namespace clientui
