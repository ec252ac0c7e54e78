#pragma once

#include "catalog/tool.h"
#include "client/client.h"

class QWidget;

namespace clientui {

// Opens the modal tool dialog over `parent` and returns once it is shown.
// The dialog keeps `client` (may be empty) and its own copy of `tool` for its
// whole life. Interface thread.
void showToolDialog(QWidget* parent, client::ClientHandle client, catalog::Tool tool);

}  // namespace clientui
