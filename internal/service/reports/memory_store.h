#pragma once

#include <chrono>
#include <cstddef>

#include "service/reports/report_store.h"
#include "service/reports/runner.h"
#include "service/reports/store.h"

namespace service::reports {

// The reports in memory, run by a pool of workers: at most `limit` reports
// are kept (the oldest finished one makes room). Thread-safe.
class MemoryStore final : public ReportStore {
 public:
  MemoryStore(std::size_t limit, std::size_t workers, std::chrono::milliseconds checkDelay);
  ~MemoryStore() override;

  bool MayBlock() const override { return false; }

  wire::Expected<client::ReportDetail> Queue(DomainName name, std::string profile,
                                             CheckList checks) override;
  std::optional<client::ReportDetail> Get(std::string_view id) const override;
  std::optional<CancelOutcome> Cancel(std::string_view id) override;
  std::optional<EventPage> Events(std::string_view id, std::size_t from) const override;
  std::unique_ptr<Subscription> Follow(std::string_view id, std::function<void()> changed) override;
  void Close() override;

 private:
  Store store_;
  Runner runner_;
};

}  // namespace service::reports
