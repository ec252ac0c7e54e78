#pragma once

#include <chrono>
#include <cstddef>

#include "service/reports/report_store.h"
#include "service/reports/runner.h"
#include "service/reports/store.h"

namespace service::reports {

// The reports in memory, run by a pool of workers, kept as `retention`
// says; everything is gone when the service stops. Thread-safe.
class MemoryStore final : public ReportStore {
 public:
  MemoryStore(Retention retention, std::size_t workers, std::chrono::milliseconds checkDelay,
              CheckFactory checks);
  ~MemoryStore() override;

  std::string_view Database() const override { return "memory"; }
  bool MayBlock() const override { return false; }

  wire::Expected<client::ReportDetail> Queue(DomainName name, std::string profile) override;
  wire::Expected<std::optional<client::ReportDetail>> Get(std::string_view id) const override;
  wire::Expected<std::optional<CancelOutcome>> Cancel(std::string_view id) override;
  wire::Expected<std::optional<EventPage>> Events(std::string_view id,
                                                  std::size_t from) const override;
  std::unique_ptr<Subscription> Follow(std::string_view id, std::function<void()> changed) override;
  wire::Expected<std::optional<std::vector<client::ReportDetail>>> List(
      std::size_t limit, std::string_view before) const override;
  void Close() override;

 private:
  const CheckFactory checks_;
  Store store_;
  Runner runner_;
};

}  // namespace service::reports
