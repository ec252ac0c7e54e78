#pragma once

#include <cstdint>
#include <vector>

#include "catalog/tool.h"
#include "clientui/current_client.h"
#include "clientui/widgets/status_line.h"

class QLineEdit;
class QMainWindow;
class QPushButton;
class QTabWidget;
class QWidget;

namespace clientui {

class PasswordEntry;

// The shared state and the widgets of the shell that the tabs use. Created by
// buildMainWindow or buildFirstFrame (main_window.h), called by Run or by a
// test, and alive until the process ends. Everything but `currentClient` is
// touched on the interface thread only.
//
// Object names for tests: "endpointEntry", "tokenEntry", "connectButton",
// "connectionStatus", "settingsScroll" and "settingsBox" (its seven
// children); "toolSearch", "toolListBox", "directoryTop", "directoryScroll".
struct Shell {
  QMainWindow* window = nullptr;  // the main window, parent of every dialog
  QTabWidget* tabs = nullptr;

  // Settings tab
  QLineEdit* endpointEntry = nullptr;
  PasswordEntry* tokenEntry = nullptr;
  QPushButton* connectButton = nullptr;  // "Connect & Synchronize Catalog"
  StatusLine* connectionStatus = nullptr;

  // Tool Directory tab
  QLineEdit* toolSearch = nullptr;
  QWidget* toolListBox = nullptr;  // vertical box container (QVBoxLayout)

  CurrentClient currentClient;               // guarded; any thread
  std::vector<catalog::Tool> loadedCatalog;  // interface thread only
  // Connect actions started so far; only the completion of the latest one
  // changes the status line and the loaded catalog. Interface thread only.
  std::uint64_t connectAttempts = 0;
};

}  // namespace clientui
