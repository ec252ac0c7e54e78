#include "clientui/tool_card.h"

#include <QLabel>
#include <QPushButton>
#include <QStringBuilder>
#include <QVBoxLayout>
#include <utility>

#include "clientui/text.h"
#include "clientui/text_case.h"
#include "clientui/widgets/label_text.h"
#include "clientui/widgets/selectable_label.h"
#include "protocol/words.h"

namespace clientui {

namespace {

QWidget* buildContent(const catalog::Tool& tool) {
  auto* box = new QWidget;
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);

  auto* purpose = new SelectableLabel(toQ(tool.Purpose), box);
  tipWhenCut(purpose);
  layout->addWidget(purpose);

  if (protocol::availability::IsLaunchable(tool.Availability)) {
    auto* button = new QPushButton(QStringLiteral("Launch Tool"), box);
    // Not a default button: Enter in the search field must not open a dialog.
    button->setAutoDefault(false);
    // Every launchable card has one: the name a screen reader announces says
    // which tool it opens, while the caption stays "Launch Tool".
    button->setAccessibleName(QStringLiteral("Launch Tool: ") + toQ(tool.Name));
    button->setAccessibleDescription(toQ(tool.Name));
    layout->addWidget(button, 0, Qt::AlignLeading);
  }
  return box;
}

}  // namespace

QString toolSubtitle(const catalog::Tool& tool) {
  return u'[' % simpleUpper(toQ(tool.Availability)) % u"] " % toQ(tool.Category) % u" \u00B7 " %
         toQ(tool.Provenance);
}

ToolCard::ToolCard(catalog::Tool tool, LaunchHandler onLaunch, QWidget* parent)
    : Card(toQ(tool.Name), toolSubtitle(tool), buildContent(tool), parent),
      tool_(std::move(tool)),
      onLaunch_(std::move(onLaunch)) {
  launchButton_ = content()->findChild<QPushButton*>();
  if (launchButton_) {
    connect(launchButton_, &QPushButton::clicked, this, [this] {
      if (onLaunch_) onLaunch_(tool_);
    });
  }
}

}  // namespace clientui
