#pragma once

class QScrollArea;

namespace clientui {

struct Shell;
struct StartSettings;

// The Settings tab's page: a vertical-only scroll area, empty until
// fillSettingsTab. Interface thread.
QScrollArea* makeSettingsTab();

// Puts the Settings tab's content into `page` (from makeSettingsTab): the
// heading, the endpoint/token form, the Connect button, the connection status
// line, a separator and the architecture notes. Fills the shell's
// endpointEntry, tokenEntry and connectionStatus; the button runs
// connectAction(shell). Interface thread.
void fillSettingsTab(Shell& shell, QScrollArea* page, const StartSettings& start);

}  // namespace clientui
