#pragma once

namespace clientui {

// Installs, once, the accessible interfaces of the program's own widgets: a
// Card is a grouping named by its title, a StatusLine a status bar whose
// text a screen reader can read and is told about when it changes. The
// widgets call it themselves. Interface thread.
void installAccessibleInterfaces();

}  // namespace clientui
