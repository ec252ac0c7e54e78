#include "clientui/directory.h"

#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QString>
#include <QStringBuilder>
#include <QVBoxLayout>
#include <QWidget>

#include "clientui/box.h"
#include "clientui/shell.h"
#include "clientui/text.h"
#include "clientui/text_case.h"
#include "clientui/tool_card.h"
#include "clientui/tool_dialog.h"

namespace clientui {

namespace {

QString searchKey(const catalog::Tool& tool) {
  return simpleLower(
      QString(toQ(tool.Name) % u' ' % toQ(tool.Category) % u' ' % toQ(tool.Purpose)));
}

}  // namespace

void filterDirectory(Shell& shell, const QString& searchText) {
  QWidget* box = shell.toolListBox;
  QLayout* layout = box->layout();
  if (!layout) layout = new QVBoxLayout(box);

  // A visible box would show and lay out each new card on its own, which
  // makes a rebuild quadratic in the number of cards; hidden, the cards are
  // shown and laid out once, together, when the box is shown again.
  const bool visible = box->isVisible();
  if (visible) box->hide();
  clearBox(box);

  const QString query = simpleLower(trimUnicodeSpace(searchText));
  // The card's launcher holds the shell, not a client: the current client is
  // read at each press, so a reconnect reaches cards built before it.
  const ToolCard::LaunchHandler launch = [&shell](const catalog::Tool& tool) {
    showToolDialog(shell.window, shell.currentClient.get(), tool);
  };

  int cards = 0;
  for (const catalog::Tool& tool : shell.loadedCatalog) {
    if (!query.isEmpty() && !searchKey(tool).contains(query)) continue;
    layout->addWidget(new ToolCard(tool, launch, box));
    ++cards;
  }
  if (cards == 0) {
    auto* none = new QLabel(QStringLiteral("No catalog entries loaded or no matches found."), box);
    none->setTextFormat(Qt::PlainText);
    none->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    layout->addWidget(none);
  }

  // Showing the box lays it out and repaints it with its new children; a
  // hidden box does both when it is next shown.
  if (visible) box->show();
}

}  // namespace clientui
