#pragma once

class QString;

namespace clientui {

struct Shell;

// The directory filter: rebuilds the shell's tool list box from its loaded
// catalog and `searchText`. The query is the text trimmed of Unicode white
// space and lower-cased by the simple mapping; a tool is listed, in catalog
// order, when its "Name Category Purpose" key (lower-cased the same way)
// holds the query as one run, or when the query is empty. With no match the
// box holds only the no-match label. Launch Tool reads the shell's current
// client at the press. No failure. Interface thread.
void filterDirectory(Shell& shell, const QString& searchText);

}  // namespace clientui
