#include "clientui/run.h"

namespace clientui {

// Placeholder until the shell lands.
void Run() {}

}  // namespace clientui
