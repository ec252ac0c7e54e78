#include "clientui/directory.h"

#include <QString>

namespace clientui {

// Placeholder until the tool directory lands.
void filterDirectory(Shell&, const QString&) {}

}  // namespace clientui
