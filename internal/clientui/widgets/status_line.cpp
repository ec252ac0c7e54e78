#include "clientui/widgets/status_line.h"

#include <QAccessible>
#include <QSizePolicy>

#include "clientui/widgets/accessible.h"
#include "clientui/widgets/label_text.h"

namespace clientui {

StatusLine::StatusLine(const QString& accessibleName, const QString& text, QWidget* parent)
    : FocusLabel(text, parent) {
  installAccessibleInterfaces();
  setWordWrap(true);
  setAccessibleName(accessibleName);
  // A service message with one long word cannot wrap; without this its width
  // would become the minimum width of the window or of its scrolled content.
  // Cut instead, it shows the whole message as a tooltip.
  QSizePolicy policy = sizePolicy();
  policy.setHorizontalPolicy(QSizePolicy::Ignored);
  setSizePolicy(policy);
  tipWhenCut(this);
}

void StatusLine::setStatus(const QString& text) {
  const QString before = QLabel::text();
  setText(text);
  if (before == text) return;
  // A label announces a change of its name, which this line keeps fixed; a
  // text update is what a screen reader speaks for a status bar.
  QAccessibleTextUpdateEvent event(this, 0, before, text);
  QAccessible::updateAccessibility(&event);
}

}  // namespace clientui
