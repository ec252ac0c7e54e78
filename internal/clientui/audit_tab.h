#pragma once

class QWidget;

namespace clientui {

struct Shell;

// Builds the audit tab's content (the first tab). The tab uses the shell's
// main window (parent of its error dialogs), current client, endpoint entry
// and token entry; `shell` must outlive the tab. Interface thread.
//
// Children tests look up by object name: "auditDomain" (QLineEdit),
// "auditProfile" (QComboBox), "auditRun" and "auditCancel" (QPushButton),
// "auditProgress" (AuditProgressBar), "auditStatus" (StatusLine),
// "findingsScroll" (QScrollArea), "findingsBox" (the findings box). Error
// dialogs are non-blocking QMessageBox children of the main window named
// "auditError".
QWidget* buildAuditTab(Shell& shell);

}  // namespace clientui
