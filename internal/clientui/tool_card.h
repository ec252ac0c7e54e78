#pragma once

#include <QString>
#include <functional>

#include "catalog/tool.h"
#include "clientui/widgets/card.h"

class QPushButton;

namespace clientui {

// "[AVAILABILITY] Category · Provenance", the availability upper-cased by the
// simple Unicode mapping, the other two unchanged.
QString toolSubtitle(const catalog::Tool& tool);

// The card of one tool in the directory: its name, the subtitle and a content
// box with the purpose and, for a launchable tool, a "Launch Tool" button.
// The card keeps its own copy of the tool; a press hands that copy to
// `onLaunch`. Interface thread.
class ToolCard : public Card {
  Q_OBJECT

 public:
  using LaunchHandler = std::function<void(const catalog::Tool&)>;

  ToolCard(catalog::Tool tool, LaunchHandler onLaunch, QWidget* parent = nullptr);

  const catalog::Tool& tool() const { return tool_; }
  // The "Launch Tool" button, or nullptr when the tool is not launchable.
  QPushButton* launchButton() const { return launchButton_; }

 private:
  catalog::Tool tool_;
  LaunchHandler onLaunch_;
  QPushButton* launchButton_ = nullptr;
};

}  // namespace clientui
