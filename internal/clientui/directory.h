#pragma once

class QString;

namespace clientui {

struct Shell;

// The directory filter: rebuilds the shell's tool list box from its loaded
// catalog and `searchText`. Interface thread.
void filterDirectory(Shell& shell, const QString& searchText);

}  // namespace clientui
