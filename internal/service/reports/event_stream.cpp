#include "service/reports/event_stream.h"

#include <mutex>
#include <vector>

#include "protocol/words.h"
#include "wire/writer.h"

namespace service::reports {

std::string EventLine(const queue::ProgressEvent& event) {
  std::string line = "data: ";
  line.append(wire::WriteRecord(event));
  line.append("\n\n");
  return line;
}

void StreamEvents(Report& r, std::chrono::milliseconds keepAlive, const StreamWrite& write) {
  std::size_t next = 0;
  std::unique_lock lock(r.mu);
  while (true) {
    if (next < r.events.size()) {
      std::vector<queue::ProgressEvent> batch(r.events.begin() + static_cast<std::ptrdiff_t>(next),
                                              r.events.end());
      next = r.events.size();
      lock.unlock();
      for (const auto& e : batch) {
        if (!write(EventLine(e))) return;
        if (protocol::report_status::IsTerminal(e.Status)) return;
      }
      lock.lock();
      continue;
    }
    if (r.closed) return;
    const bool woke =
        r.changed.wait_for(lock, keepAlive, [&] { return next < r.events.size() || r.closed; });
    if (!woke) {
      lock.unlock();
      if (!write(kKeepAliveLine)) return;
      lock.lock();
    }
  }
}

}  // namespace service::reports
