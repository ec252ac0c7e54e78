#pragma once

class QWidget;

namespace clientui {

struct Shell;
struct StartSettings;

// Builds the Settings tab: a vertical-only scroll area around the heading,
// the endpoint/token form, the Connect button, the connection status line, a
// separator and the architecture notes. Fills the shell's endpointEntry,
// tokenEntry and connectionStatus; the button runs connectAction(shell).
// Interface thread.
QWidget* buildSettingsTab(Shell& shell, const StartSettings& start);

}  // namespace clientui
