#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "client/records.h"

namespace report_export {

// What changed between two reports of a domain, check by check (a check is
// known by its ID). Volatile parts never count as a change: report IDs,
// times (ISO 8601), durations ("12ms", "1.5 s", members named *_ms, *_at,
// duration, elapsed, timestamp) and the checks' own durations and times.
enum class ChangeKind {
  kWorse,    // its status is a worse one: pass < info, skip < warn < fail
  kBetter,   // ... a better one
  kNew,      // only the newer report has it
  kGone,     // only the older report has it
  kChanged,  // same status, but its explanation or evidence changed
};

// "worse", "better", "new", "gone", "changed".
std::string_view ChangeWord(ChangeKind kind);

struct CheckChange {
  ChangeKind kind = ChangeKind::kChanged;
  std::string id;
  std::string category;
  std::string before;  // status in the older report, empty when new
  std::string after;   // status in the newer report, empty when gone
  std::string beforeExplanation;
  std::string afterExplanation;
  bool explanationChanged = false;
  bool evidenceChanged = false;
};

struct Comparison {
  std::string domain;  // the newer report's
  std::string olderID;
  std::string newerID;
  // Worse first, then better, new, gone and changed; within a kind in the
  // order of the newer report (gone: of the older one).
  std::vector<CheckChange> changes;

  bool anyWorse() const;
};

// Compares `older` with `newer`. Never fails; any thread.
Comparison Compare(const client::ReportDetail& older, const client::ReportDetail& newer);

// `text` with the volatile parts masked: each of `ids` as "<id>", times as
// "<time>", durations as "<duration>". Any thread.
std::string MaskVolatile(std::string_view text, const std::vector<std::string>& ids);

// The comparison as Markdown: a heading, the two report IDs, and a table
// (change, check, category, before, after, explanation), or a line saying
// nothing changed. Texts escaped as the report's Markdown escapes them.
std::string ComparisonMarkdown(const Comparison& comparison);

// The comparison as one JSON object and a line feed: {"domain","older",
// "newer","worse":bool,"changes":[{"change","check","category","before",
// "after","before_explanation","after_explanation","explanation_changed",
// "evidence_changed"}]}.
std::string ComparisonJson(const Comparison& comparison);

}  // namespace report_export
