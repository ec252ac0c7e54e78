#include "export/compare.h"

#include <algorithm>
#include <regex>
#include <tuple>

#include "export/badge.h"
#include "export/markdown.h"
#include "protocol/words.h"
#include "wire/reader.h"
#include "wire/record.h"
#include "wire/writer.h"

namespace report_export {

namespace {

namespace cs = protocol::check_status;

// Worse is higher. Every status the view shows as SKIP ranks with info.
int rank(std::string_view status) {
  if (status == cs::kPass) return 0;
  if (status == cs::kWarn) return 2;
  if (status == cs::kFail) return 3;
  return 1;
}

bool volatileMember(std::string_view name) {
  return name.ends_with("_ms") || name.ends_with("_at") || name == "duration" ||
         name == "elapsed" || name == "timestamp" || name == "time";
}

// The value with volatile members dropped and its texts masked.
wire::Value masked(const wire::Value& value, const std::vector<std::string>& ids) {
  switch (value.kind()) {
    case wire::Value::Kind::kText:
      return wire::Value::Text(MaskVolatile(value.asText(), ids));
    case wire::Value::Kind::kList: {
      wire::List out;
      for (const wire::Value& item : value.asList()) out.push_back(masked(item, ids));
      return wire::Value::Of(std::move(out));
    }
    case wire::Value::Kind::kMap: {
      wire::Map out;
      for (const auto& [name, member] : value.asMap()) {
        if (!volatileMember(name)) out.emplace(name, masked(member, ids));
      }
      return wire::Value::Of(std::move(out));
    }
    default:
      return value;
  }
}

// The evidence masked and written again, so that two can be compared; the
// bytes themselves when they do not read as JSON.
std::string evidenceKey(const wire::RawValue& evidence, const std::vector<std::string>& ids) {
  if (evidence.empty()) return "null";
  wire::Object holder;
  if (!wire::ReadPayload("{\"v\":" + evidence.bytes + "}", holder) || holder.absent()) {
    return evidence.bytes;
  }
  wire::Map one{{"v", masked(holder.members->at("v"), ids)}};
  auto written = wire::WriteObject(wire::Object::Of(std::move(one)));
  return written;
}

const engine::types::Result* findCheck(const client::ReportDetail& report, std::string_view id) {
  const auto found = std::find_if(report.Checks.begin(), report.Checks.end(),
                                  [id](const engine::types::Result& r) { return r.ID == id; });
  return found == report.Checks.end() ? nullptr : &*found;
}

struct ChangeRecord {
  std::string Change, Check, Category, Before, After, BeforeExplanation, AfterExplanation;
  bool ExplanationChanged = false;
  bool EvidenceChanged = false;
};

struct ComparisonRecord {
  std::string Domain, Older, Newer;
  bool Worse = false;
  std::vector<ChangeRecord> Changes;
};

}  // namespace

}  // namespace report_export

template <>
struct wire::Members<report_export::ChangeRecord> {
  using T = report_export::ChangeRecord;
  static constexpr auto kList = std::tuple{
      member("change", &T::Change),
      member("check", &T::Check),
      member("category", &T::Category),
      member("before", &T::Before),
      member("after", &T::After),
      member("before_explanation", &T::BeforeExplanation),
      member("after_explanation", &T::AfterExplanation),
      member("explanation_changed", &T::ExplanationChanged),
      member("evidence_changed", &T::EvidenceChanged),
  };
};

template <>
struct wire::Members<report_export::ComparisonRecord> {
  using T = report_export::ComparisonRecord;
  static constexpr auto kList = std::tuple{
      member("domain", &T::Domain), member("older", &T::Older),     member("newer", &T::Newer),
      member("worse", &T::Worse),   member("changes", &T::Changes),
  };
};

namespace report_export {

std::string_view ChangeWord(ChangeKind kind) {
  switch (kind) {
    case ChangeKind::kWorse:
      return "worse";
    case ChangeKind::kBetter:
      return "better";
    case ChangeKind::kNew:
      return "new";
    case ChangeKind::kGone:
      return "gone";
    case ChangeKind::kChanged:
      break;
  }
  return "changed";
}

bool Comparison::anyWorse() const {
  return std::any_of(changes.begin(), changes.end(),
                     [](const CheckChange& c) { return c.kind == ChangeKind::kWorse; });
}

std::string MaskVolatile(std::string_view text, const std::vector<std::string>& ids) {
  std::string out(text);
  for (const std::string& id : ids) {
    if (id.empty()) continue;
    for (std::size_t at = 0; (at = out.find(id, at)) != std::string::npos; at += 4) {
      out.replace(at, id.size(), "<id>");
    }
  }
  static const std::regex kTime(
      R"(\d{4}-\d{2}-\d{2}[T ]\d{2}:\d{2}(:\d{2}(\.\d+)?)?(Z|[+-]\d{2}:?\d{2})?)");
  static const std::regex kDuration(R"(\b\d+(\.\d+)? ?(ms|us|µs|ns|s)\b)");
  out = std::regex_replace(out, kTime, "<time>");
  out = std::regex_replace(out, kDuration, "<duration>");
  return out;
}

Comparison Compare(const client::ReportDetail& older, const client::ReportDetail& newer) {
  Comparison c{newer.Domain, older.ID, newer.ID, {}};
  const std::vector<std::string> ids{older.ID, newer.ID};
  std::vector<CheckChange> worse, better, added, gone, changed;
  for (const auto& now : newer.Checks) {
    CheckChange change{ChangeKind::kNew, now.ID, now.Category, "", now.Status, "",
                       now.Explanation,  false,  false};
    const engine::types::Result* before = findCheck(older, now.ID);
    if (!before) {
      added.push_back(std::move(change));
      continue;
    }
    change.before = before->Status;
    change.beforeExplanation = before->Explanation;
    change.explanationChanged =
        MaskVolatile(before->Explanation, ids) != MaskVolatile(now.Explanation, ids);
    change.evidenceChanged = evidenceKey(before->Evidence, ids) != evidenceKey(now.Evidence, ids);
    const int from = rank(before->Status);
    const int to = rank(now.Status);
    if (to > from) {
      change.kind = ChangeKind::kWorse;
      worse.push_back(std::move(change));
    } else if (to < from) {
      change.kind = ChangeKind::kBetter;
      better.push_back(std::move(change));
    } else if (before->Status != now.Status || change.explanationChanged ||
               change.evidenceChanged) {
      change.kind = ChangeKind::kChanged;
      changed.push_back(std::move(change));
    }
  }
  for (const auto& then : older.Checks) {
    if (findCheck(newer, then.ID)) continue;
    gone.push_back({ChangeKind::kGone, then.ID, then.Category, then.Status, "", then.Explanation,
                    "", false, false});
  }
  for (auto* group : {&worse, &better, &added, &gone, &changed}) {
    for (CheckChange& change : *group) c.changes.push_back(std::move(change));
  }
  return c;
}

std::string ComparisonMarkdown(const Comparison& c) {
  std::string out = "# Changes for " + MarkdownInline(c.domain) + "\n\n";
  out.append("From report `").append(MarkdownInline(c.olderID)).append("` to report `");
  out.append(MarkdownInline(c.newerID)).append("`.\n\n");
  if (c.changes.empty()) {
    out.append("Nothing changed.\n");
    return out;
  }
  out.append("| Change | Check | Category | Before | After | Explanation |\n");
  out.append("|---|---|---|---|---|---|\n");
  const auto badge = [](const std::string& status) {
    return status.empty() ? std::string("\u2014") : StatusBadge(status).Text();
  };
  for (const CheckChange& change : c.changes) {
    std::string explanation = MarkdownInline(change.afterExplanation);
    if (change.kind == ChangeKind::kGone) {
      explanation = MarkdownInline(change.beforeExplanation);
    } else if (change.explanationChanged) {
      explanation = "was: " + MarkdownInline(change.beforeExplanation) + "<br>now: " + explanation;
    }
    if (change.evidenceChanged) explanation.append("<br>(evidence changed)");
    out.append("| ").append(ChangeWord(change.kind));
    out.append(" | ").append(MarkdownInline(change.id));
    out.append(" | ").append(MarkdownInline(change.category));
    out.append(" | ").append(badge(change.before));
    out.append(" | ").append(badge(change.after));
    out.append(" | ").append(explanation).append(" |\n");
  }
  return out;
}

std::string ComparisonJson(const Comparison& c) {
  ComparisonRecord r{c.domain, c.olderID, c.newerID, c.anyWorse(), {}};
  for (const CheckChange& change : c.changes) {
    r.Changes.push_back({std::string(ChangeWord(change.kind)), change.id, change.category,
                         change.before, change.after, change.beforeExplanation,
                         change.afterExplanation, change.explanationChanged,
                         change.evidenceChanged});
  }
  return wire::WriteRecord(r) + "\n";
}

}  // namespace report_export
