#include "service/reports/event_stream.h"

#include "wire/writer.h"

namespace service::reports {

std::string EventLine(const queue::ProgressEvent& event) {
  std::string line = "data: ";
  line.append(wire::WriteRecord(event));
  line.append("\n\n");
  return line;
}

}  // namespace service::reports
