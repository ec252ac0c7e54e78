#include "clientui/tool_dialog.h"

namespace clientui {

// Placeholder until the tool dialog lands.
void showToolDialog(QWidget*, client::ClientHandle, catalog::Tool) {}

}  // namespace clientui
