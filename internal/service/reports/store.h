#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>

#include "service/reports/report.h"
#include "wire/error.h"

namespace service::reports {

// The reports the service knows, in memory. Past `limit` reports the oldest
// finished one is dropped; when every kept report is still queued or running,
// new ones are refused. Thread-safe.
class Store {
 public:
  explicit Store(std::size_t limit);

  // A new queued report with a fresh ID and its "queued" event. Fails when
  // the store is full of unfinished reports or is closed.
  wire::Expected<std::shared_ptr<Report>> Create(DomainName name, std::string profile,
                                                 CheckList checks);

  // The report with this ID, or nullptr.
  std::shared_ptr<Report> Find(std::string_view id) const;

  // Wakes and ends every stream; later Create calls fail.
  void Close();

  std::size_t Size() const;

 private:
  std::string newID();

  const std::size_t limit_;
  mutable std::mutex mu_;
  std::unordered_map<std::string, std::shared_ptr<Report>> byID_;
  std::deque<std::string> order_;  // creation order
  std::mt19937_64 random_;
  bool closed_ = false;
};

}  // namespace service::reports
