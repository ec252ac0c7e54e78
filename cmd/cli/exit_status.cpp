#include "exit_status.h"

namespace cli {

int WorstExit(int a, int b) {
  const auto rank = [](int status) {
    switch (status) {
      case kExitInterrupted:
        return 4;
      case kExitService:
        return 3;
      case kExitUsage:
        return 2;
      case kExitChecksFailed:
        return 1;
      default:
        return 0;
    }
  };
  return rank(a) >= rank(b) ? a : b;
}

}  // namespace cli
