#pragma once

class QWidget;

namespace clientui {

struct Shell;

// Builds the audit tab's content (the first tab). The tab uses the shell's
// main window, current client, endpoint entry and token entry. Interface thread.
QWidget* buildAuditTab(Shell& shell);

}  // namespace clientui
