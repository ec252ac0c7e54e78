#pragma once

class QWidget;

namespace clientui {

struct Shell;

// Builds the Tool Directory tab's frame: at the top the heading and the tool
// search field, in the centre a vertical-only scroll area around the tool
// list box (empty at start). Fills the shell's toolSearch and toolListBox and
// installs filterDirectory as the search field's change handler; the filter
// does not run here. Interface thread.
QWidget* buildDirectoryTab(Shell& shell);

}  // namespace clientui
