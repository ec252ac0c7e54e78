#include "service/http/api.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <expected>
#include <memory>
#include <system_error>
#include <tuple>
#include <utility>

#include "client/records.h"
#include "client/report_list.h"
#include "service/http/query.h"
#include "service/reports/domain.h"
#include "service/tools/catalog_table.h"
#include "service/tools/consent.h"
#include "service/tools/failure.h"
#include "service/tools/registry.h"
#include "wire/reader.h"
#include "wire/record.h"
#include "wire/writer.h"

namespace service::http {

// The body of POST /api/v1/reports.
struct CreateRequest {
  std::string Domain;
  std::string Profile;
};

}  // namespace service::http

template <>
struct wire::Members<service::http::CreateRequest> {
  using T = service::http::CreateRequest;
  static constexpr auto kList = std::tuple{
      member("domain", &T::Domain),
      member("profile", &T::Profile),
  };
};

namespace service::http {
namespace {

std::string healthBody(std::string_view database) {
  client::Health h;
  h.Service = kServiceName;
  h.Database = std::string(database);
  h.Version = kServiceVersion;
  return wire::WriteRecord(h);
}

std::string toolsBody(bool consentForAll) {
  client::toolResponse r;
  r.Tools = tools::CatalogShown(consentForAll);
  return wire::WriteRecord(r);
}

std::string quoted(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out.push_back('"');
  out.append(s);
  out.push_back('"');
  return out;
}

}  // namespace

Reply ErrorReply(int status, std::string_view message) {
  wire::Map m;
  m["error"] = wire::Value::Text(std::string(message));
  return Reply{status, wire::WriteObject(wire::Object::Of(std::move(m)))};
}

Api::Api(reports::ReportStore& store, std::shared_ptr<const net::Env> env, bool consentForAll)
    : store_(store),
      env_(std::move(env)),
      consentForAll_(consentForAll),
      health_(healthBody(store.Database())),
      tools_(toolsBody(consentForAll)) {}

Reply Api::Health() const { return Reply{200, health_}; }

Reply Api::Tools() const { return Reply{200, tools_}; }

namespace {

// What a tool request body carries: the text member `key` and, optionally,
// "consent": true or false.
struct ToolRequest {
  std::string input;
  bool consent = false;
};

// The request of a tool run, or the 400 reply.
std::expected<ToolRequest, Reply> toolInput(std::string_view toolID, std::string_view key,
                                            std::string_view body) {
  wire::Object input;
  if (auto read = wire::ReadPayload(body, input); !read) {
    return std::unexpected(ErrorReply(400, "request body: " + read.error().message));
  }
  if (input.absent()) {
    return std::unexpected(
        ErrorReply(400, "request body: expected a JSON object with " + quoted(key)));
  }
  const auto it = input.members->find(std::string(key));
  if (it == input.members->end()) {
    return std::unexpected(ErrorReply(
        400, "request body: missing " + quoted(key) + ", the input of " + quoted(toolID)));
  }
  if (it->second.kind() != wire::Value::Kind::kText) {
    return std::unexpected(ErrorReply(400, "request body: " + quoted(key) + " must be a string"));
  }
  ToolRequest request{it->second.asText()};
  if (const auto c = input.members->find(std::string(tools::kConsentMember));
      c != input.members->end()) {
    if (c->second.kind() != wire::Value::Kind::kBool) {
      return std::unexpected(ErrorReply(
          400, "request body: " + quoted(tools::kConsentMember) + " must be true or false"));
    }
    request.consent = c->second.asBool();
  }
  return request;
}

}  // namespace

Reply Api::RunTool(std::string_view toolID, std::string_view body,
                   std::stop_token clientGone) const {
  const ::catalog::Tool* listed = tools::CatalogEntry(toolID);
  if (!listed) return ErrorReply(404, "unknown tool " + quoted(toolID));
  const tools::Tool* tool = tools::Find(toolID);
  if (!tool || (!tool->local && !env_)) {
    return ErrorReply(501, "tool " + quoted(toolID) + " cannot be run on this service yet (" +
                               listed->Availability + ")");
  }
  auto request = toolInput(toolID, tool->key, body);
  if (!request) return request.error();
  const std::string* input = &request->input;
  // The reader has made each byte that is not UTF-8 a U+FFFD.
  if (tool->local && input->find("\xEF\xBF\xBD") != std::string::npos) {
    return ErrorReply(400, std::string(toolID) + ": the input is not valid UTF-8 text");
  }
  if (tools::NeedsConsent(toolID) && !consentForAll_ && !request->consent) {
    return ErrorReply(403, tools::WithoutConsent(toolID));
  }
  const auto start = std::chrono::steady_clock::now();
  auto reply = [&] {
    if (tool->local) return tool->local(*input);
    // A fresh count of unanswered queries: a silent resolver costs one run
    // at most dnsSilentLimit time-outs, not one per record type.
    // The run stops when the service stops or its client goes away.
    std::stop_source stop;
    const auto end = [&stop] { stop.request_stop(); };
    const std::stop_callback onStop(stopToolRuns_.get_token(), end);
    const std::stop_callback onGone(clientGone, end);
    const net::Env bounded =
        net::Bounded(*env_, stop.get_token(), std::make_shared<std::atomic<int>>(0));
    return tool->run(bounded, *input);
  }();
  if (!reply && tool->local) return ErrorReply(400, reply.error().message);
  if (!reply) {
    // A target that failed is the run's finding; only unreadable input, a
    // refusal and a stop are errors.
    const tools::FailureClass why = tools::Classify(reply.error());
    if (why != tools::FailureClass::kTarget) {
      return ErrorReply(tools::HttpStatusOf(why), reply.error().message);
    }
    reply = tools::FailedStep(tools::kWholeRun, reply.error(), start);
  }
  return Reply{200, wire::WriteObject(wire::Object::Of(std::move(*reply)))};
}

bool Api::RunToolMayBlock(std::string_view toolID) const {
  const tools::Tool* tool = tools::Find(toolID);
  return tool == nullptr || tool->local == nullptr;
}

Reply Api::CreateReport(std::string_view body) {
  CreateRequest request;
  if (auto read = wire::ReadPayload(body, request); !read) {
    return ErrorReply(400, "request body: " + read.error().message);
  }
  auto name = reports::ParseDomain(request.Domain);
  if (!name) return ErrorReply(400, name.error().message);
  if (const std::string why = reports::RefusedUnicodeLabel(*name); !why.empty())
    return ErrorReply(400, "domain: " + reports::NotInDns(name->input, why));
  auto queued = store_.Queue(std::move(*name), request.Profile);
  if (!queued && queued.error().kind == wire::ErrorKind::kInvalidInput) {
    return ErrorReply(400, "profile: " + quoted(request.Profile) +
                               " is not one of \"historic\", \"modern\", \"full\"");
  }
  if (!queued) return ErrorReply(503, queued.error().message);
  return Reply{202, wire::WriteRecord(*queued)};
}

Reply Api::GetReport(std::string_view id) const {
  const auto report = store_.Get(id);
  if (!report) return StoreFailed(report.error());
  if (!*report) return UnknownReport(id);
  return Reply{200, wire::WriteRecord(**report)};
}

Reply Api::CancelReport(std::string_view id) {
  const auto outcome = store_.Cancel(id);
  if (!outcome) return StoreFailed(outcome.error());
  if (!*outcome) return UnknownReport(id);
  wire::Map m;
  m["id"] = wire::Value::Text((*outcome)->id);
  m["status"] = wire::Value::Text((*outcome)->status);
  m["cancelled"] = wire::Value::Bool((*outcome)->cancelled);
  return Reply{200, wire::WriteObject(wire::Object::Of(std::move(m)))};
}

Reply Api::ListReports(std::string_view query) const {
  const auto params = ParseQuery(query);
  if (!params) return ErrorReply(400, "malformed query");
  int limit = client::kDefaultReportListLimit;
  std::string before;
  for (const auto& [key, value] : *params) {
    if (key == "limit") {
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), limit);
      if (ec != std::errc{} || end != value.data() + value.size() || limit < 1 ||
          limit > client::kMaxReportListLimit) {
        return ErrorReply(400, "limit: expected a number from 1 to " +
                                   std::to_string(client::kMaxReportListLimit));
      }
    } else if (key == "before") {
      before = value;
    }
  }
  auto listed = store_.List(static_cast<std::size_t>(limit), before);
  if (!listed) return StoreFailed(listed.error());
  if (!*listed) return ErrorReply(400, "before: unknown report " + quoted(before));
  client::ReportList list;
  list.Reports = std::move(**listed);
  return Reply{200, wire::WriteRecord(list)};
}

Reply Api::UnknownReport(std::string_view id) {
  return ErrorReply(404, "unknown report " + quoted(id));
}

Reply Api::StoreFailed(const wire::Error& error) { return ErrorReply(503, error.message); }

}  // namespace service::http
