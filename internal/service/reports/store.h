#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "service/reports/report.h"
#include "service/reports/report_store.h"
#include "wire/error.h"

namespace service::reports {

// The reports the service knows, in memory, kept as `retention` says: the
// oldest finished report makes room for a new one, and finished reports past
// their age go when a report is created. Thread-safe.
class Store {
 public:
  explicit Store(Retention retention);

  // A new queued report with a fresh ID and its "queued" event. Fails with
  // kLimit when the store is full of unfinished reports, and when it is
  // closed.
  wire::Expected<std::shared_ptr<Report>> Create(DomainName name, std::string profile,
                                                 CheckList checks);

  // The report with this ID, or nullptr.
  std::shared_ptr<Report> Find(std::string_view id) const;

  // At most `limit` reports, newest first, without their checks; nullopt
  // when `before` is not empty and names no report (see ReportStore::List).
  std::optional<std::vector<client::ReportDetail>> List(std::size_t limit,
                                                        std::string_view before) const;

  // Wakes and ends every stream; later Create calls fail.
  void Close();

  std::size_t Size() const;

 private:
  // Drops finished reports past their age, then, when the store is full, the
  // oldest finished one. Caller holds mu_.
  void pruneLocked();
  // Forgets the report `at` names in order_. Caller holds mu_.
  std::deque<std::string>::iterator eraseLocked(std::deque<std::string>::iterator at);

  // A report's place in the list: newest first, by creation time then ID.
  using ListKey = std::pair<std::int64_t, std::string_view>;  // the ID is the report's own

  const Retention retention_;
  mutable std::mutex mu_;
  std::unordered_map<std::string, std::shared_ptr<Report>> byID_;
  std::deque<std::string> order_;                            // creation order
  std::map<ListKey, const Report*, std::greater<>> newest_;  // every report of byID_
  std::mt19937_64 random_;
  bool closed_ = false;
};

}  // namespace service::reports
