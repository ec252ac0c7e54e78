#pragma once

class QWidget;

namespace clientui {

struct Shell;

// Builds the audit tab's content (the first tab), inside a page that
// scrolls vertically where the window is shorter than the content's minimum
// height. The tab uses the shell's main window (parent of its error
// dialogs), current client, endpoint entry and token entry; `shell` must
// outlive the tab. Interface thread.
//
// Children tests look up by object name: "auditDomain" (QLineEdit),
// "auditProfile" (QComboBox), "auditRun" and "auditCancel" (QPushButton),
// "auditProgress" (AuditProgressBar), "auditStatus" (StatusLine),
// "findingsScroll" (QScrollArea), "findingsBox" (the findings box); the page
// is "auditPage". Error dialogs are non-blocking QMessageBox children of the
// main window named "auditError".
QWidget* buildAuditTab(Shell& shell);

}  // namespace clientui
