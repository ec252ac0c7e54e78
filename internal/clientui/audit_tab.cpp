#include "clientui/audit_tab.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace clientui {

// Placeholder until the audit tab lands: the heading only.
QWidget* buildAuditTab(Shell&) {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  auto* heading = new QLabel(QStringLiteral("Domain Diagnostic Audit (Kestravin)"));
  heading->setTextFormat(Qt::PlainText);
  QFont bold = heading->font();
  bold.setBold(true);
  heading->setFont(bold);
  layout->addWidget(heading);
  layout->addStretch();
  return page;
}

}  // namespace clientui
