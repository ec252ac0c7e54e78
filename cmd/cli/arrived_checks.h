#pragma once

#include <string>
#include <vector>

#include "queue/progress_event.h"

namespace cli {

// The checks an audit's event stream named, kept so that an audit whose
// report cannot be fetched (the service died) still shows how far it got.
// One per audit, fed on the thread that follows its stream.
class ArrivedChecks {
 public:
  // Keeps the event's message as its check's latest, in the order the
  // checks first appeared; events without a check ID are not kept.
  void Take(const queue::ProgressEvent& event);

  bool empty() const { return checks_.empty(); }

  // A heading line, then a table of each check's ID and latest message;
  // every service text made printable. Ends with a line feed; empty when no
  // check arrived.
  std::string Render(bool colour) const;

 private:
  struct Check {
    std::string id;
    std::string message;
  };
  std::vector<Check> checks_;
};

}  // namespace cli
