#include "clientui/directory_tab.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

#include "clientui/directory.h"
#include "clientui/labels.h"
#include "clientui/shell.h"
#include "clientui/widgets/vertical_scroll_area.h"

namespace clientui {

QWidget* buildDirectoryTab(Shell& shell) {
  auto* page = new QWidget;
  auto* border = new QVBoxLayout(page);

  auto* top = new QWidget;
  top->setObjectName(QStringLiteral("directoryTop"));
  auto* topLayout = new QVBoxLayout(top);
  topLayout->setContentsMargins(0, 0, 0, 0);
  topLayout->addWidget(makeHeading(QStringLiteral("Diagnostic Tools Directory")));
  shell.toolSearch = new QLineEdit;
  shell.toolSearch->setObjectName(QStringLiteral("toolSearch"));
  shell.toolSearch->setPlaceholderText(
      QStringLiteral("Search 50+ network, DNS, email, and reference tools..."));
  // No label names the field; screen readers read this instead.
  shell.toolSearch->setAccessibleName(QStringLiteral("Search tools"));
  topLayout->addWidget(shell.toolSearch);

  shell.toolListBox = new QWidget;
  shell.toolListBox->setObjectName(QStringLiteral("toolListBox"));
  auto* list = new QVBoxLayout(shell.toolListBox);
  // Cards stack at the top of the box, whatever its height.
  list->setAlignment(Qt::AlignTop);

  QScrollArea* scroll = makeVerticalScrollArea(shell.toolListBox);
  scroll->setObjectName(QStringLiteral("directoryScroll"));

  border->addWidget(top);
  border->addWidget(scroll, 1);

  Shell* s = &shell;
  QObject::connect(shell.toolSearch, &QLineEdit::textChanged, shell.toolSearch,
                   [s](const QString& text) { filterDirectory(*s, text); });
  return page;
}

}  // namespace clientui
