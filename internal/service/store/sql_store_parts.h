#pragma once

// What the two halves of SqlStore share: sql_store.cpp (the calls of the
// interface) and sql_store_runs.cpp (the workers, their claims, the
// heartbeat and retention). Included by those two files only.

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "service/reports/report_id.h"
#include "service/store/sql_store.h"
#include "text/hex.h"
#include "wire/reader.h"
#include "wire/writer.h"

namespace service::store {

struct SqlStore::Claim {
  std::string id;
  std::string domain;
  std::string profile;
  std::int64_t attempt = 0;
  bool cancel = false;  // asked for before the claim
  std::optional<reports::CheckList> checks;
  std::optional<reports::DomainName> name;
};

namespace parts {

using reports::Progress;

// An idle worker looks for reports whose claim ran out this often (news of
// a queued report wakes it sooner).
constexpr std::chrono::milliseconds kClaimPoll{1000};
// After a failed claim, a worker waits this long before the next attempt.
constexpr std::chrono::milliseconds kRetryPause{1000};

inline std::int64_t nowNanos() { return wire::Time::NowUTC().UnixNanos(); }

inline std::string eventBody(std::string_view id, const Progress& p) {
  queue::ProgressEvent e;
  e.ReportID = std::string(id);
  e.Status = std::string(p.status);
  e.CheckID = p.checkID;
  e.Message = p.message;
  e.Percentage = p.percentage;
  e.Timestamp = wire::Time::NowUTC();
  return wire::WriteRecord(e);
}

inline std::string instanceName() {
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
  std::random_device random;
  std::string tag;
  for (unsigned v = random(), i = 0; i < 6; ++i, v >>= 4) tag.push_back(text::HexDigit(v));
  return std::string(*host ? host : "host") + "-" + std::to_string(getpid()) + "-" + tag;
}

inline std::optional<wire::Time> optionalTime(const Row& row, std::size_t i) {
  if (i >= row.size() || !row[i]) return std::nullopt;
  return wire::Time::FromUnixNanos(Integer(row, i));
}

// A report of a row of kGetReport or a list: id, domain, profile, status,
// created, started, completed, summary.
inline client::ReportDetail detailOf(const Row& row) {
  client::ReportDetail d;
  d.ID = Text(row, 0);
  d.Domain = Text(row, 1);
  d.Profile = Text(row, 2);
  d.Status = Text(row, 3);
  d.CreatedAt = wire::Time::FromUnixNanos(Integer(row, 4));
  d.StartedAt = optionalTime(row, 5);
  d.CompletedAt = optionalTime(row, 6);
  if (row.size() > 7 && row[7]) {
    engine::types::ReportSummary s;
    if (wire::ReadPayload(*row[7], s)) d.Summary = std::move(s);
  }
  return d;
}

// Runs `statement` on a connection of `db`; for the reading calls.
inline wire::Expected<Result> readOne(store::Database& db, const Statement& statement,
                                      std::initializer_list<Value> params) {
  auto lease = db.Read();
  if (!lease) return std::unexpected(lease.error());
  return (*lease)->Run(statement, params);
}

inline wire::Error storeError(const wire::Error& e) { return wire::Wrap("report store: ", e); }

}  // namespace parts
}  // namespace service::store
