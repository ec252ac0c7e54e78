#include <cstdio>
#include <cstdlib>

#include "clientui/run.h"

int main() {
  clientui::Run();
  // End at once: background tasks may still be inside the network library,
  // and no static destructor may run under them. _Exit, unlike quick_exit,
  // is in every C library this program is built with.
  std::fflush(nullptr);
  std::_Exit(0);
}
