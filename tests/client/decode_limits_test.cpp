// The limits the client keeps while it decodes a reply that fits the body
// limit: the records of a list, the memory they take, and the context.
#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "client/report_list.h"
#include "client_fixture.h"

namespace clienttest {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;

// `{"<member>":[{},{},...]}` with `n` records, after `head` members.
std::string listOf(std::string_view member, std::size_t n, std::string_view head = "") {
  std::string out = "{" + std::string(head) + "\"" + std::string(member) + "\":[";
  out.reserve(out.size() + 3 * n + 2);
  for (std::size_t i = 0; i < n; ++i) out += i == 0 ? "{}" : ",{}";
  return out + "]}";
}

// One call that decodes a list, and where its list lies.
struct ListCall {
  const char* name;
  const char* path;
  std::string (*body)(std::size_t n);
  std::function<wire::Expected<std::size_t>(const client::Client&, const context::Context&)> run;
  const char* prefix;
};

template <class T, class Count>
wire::Expected<std::size_t> counted(const wire::Expected<T>& got, Count count) {
  if (!got) return std::unexpected(got.error());
  return count(*got);
}

const ListCall kCalls[] = {
    {"LoadCatalog", "/api/v1/tools", [](std::size_t n) { return listOf("tools", n); },
     [](const client::Client& c, const context::Context& ctx) {
       return counted(c.LoadCatalog(ctx), [](const client::Catalog& k) { return k.tools.size(); });
     },
     "catalog request: "},
    {"GetReport", "/api/v1/reports/r",
     [](std::size_t n) { return listOf("checks", n, R"("id":"r",)"); },
     [](const client::Client& c, const context::Context& ctx) {
       return counted(c.GetReport(ctx, "r"),
                      [](const client::ReportDetail& r) { return r.Checks.size(); });
     },
     ""},
    {"GetReportSummaryChecks", "/api/v1/reports/r",
     [](std::size_t n) { return R"({"summary":)" + listOf("checks", n) + "}"; },
     [](const client::Client& c, const context::Context& ctx) {
       return counted(c.GetReport(ctx, "r"), [](const client::ReportDetail& r) {
         return r.Summary ? r.Summary->Checks.size() : 0;
       });
     },
     ""},
};

class DecodeLimits : public ClientCalls {
 protected:
  void serve(const ListCall& call, std::string body) {
    service_.on("GET", "/api/v1/health", Reply::Json("{}"));
    service_.on("GET", call.path, Reply::Json(std::move(body)));
  }
};

TEST_F(DecodeLimits, ListHoldsAtMostTheOptionsRecords) {
  for (const ListCall& call : kCalls) {
    for (const std::size_t limit : {std::size_t{5}, client::kMaxListRecords}) {
      client::Options options;
      options.maxListRecords = limit;
      auto cl = clientFor("", options);
      serve(call, call.body(limit));
      auto got = call.run(*cl, background_);
      ASSERT_TRUE(got.has_value()) << call.name << " " << limit << ": " << got.error().message;
      EXPECT_EQ(*got, limit) << call.name;

      serve(call, call.body(limit + 1));
      got = call.run(*cl, background_);
      ASSERT_FALSE(got.has_value()) << call.name << " " << limit;
      EXPECT_EQ(got.error().message, std::string(call.prefix) + "decode response: more than " +
                                         std::to_string(limit) + " records in a list")
          << call.name;
      EXPECT_EQ(got.error().kind, wire::ErrorKind::kLimit) << call.name;
    }
  }
}

TEST_F(DecodeLimits, DecodedRecordsStayWithinTheBudget) {
  client::Options options;
  options.maxDecodedBytes = 1'000'000;
  auto cl = clientFor("", options);
  for (const ListCall& call : kCalls) {
    // Well inside the count, far past the memory.
    serve(call, call.body(50'000));
    auto got = call.run(*cl, background_);
    ASSERT_FALSE(got.has_value()) << call.name;
    EXPECT_EQ(got.error().message, std::string(call.prefix) +
                                       "decode response: decoded records larger than 1000000 bytes")
        << call.name;
    EXPECT_EQ(got.error().kind, wire::ErrorKind::kLimit) << call.name;
  }
  // A free-form reply spends the same budget.
  service_.on("POST", "/api/v1/tools/t/run", Reply::Json(listOf("a", 100'000)));
  auto ran = cl->RunTool(background_, "t", {});
  ASSERT_FALSE(ran.has_value());
  EXPECT_EQ(ran.error().message, "decode response: decoded records larger than 1000000 bytes");
}

// A report list holds no more reports than it asked for.
TEST_F(DecodeLimits, ReportListHoldsAtMostTheLimitAsked) {
  const std::string reports20 = listOf("reports", 20);
  service_.on("GET", "/api/v1/reports?limit=20", Reply::Json(reports20));
  service_.on("GET", "/api/v1/reports?limit=19", Reply::Json(reports20));
  service_.on("GET", "/api/v1/reports?limit=100", Reply::Json(listOf("reports", 150)));
  auto cl = clientFor();
  auto got = cl->ListReports(background_, 20, "");
  ASSERT_TRUE(got.has_value()) << got.error().message;
  ASSERT_TRUE(got->has_value());
  EXPECT_EQ((*got)->size(), 20u);
  for (const int limit : {19, 100}) {
    got = cl->ListReports(background_, limit, "");
    ASSERT_FALSE(got.has_value()) << limit;
    EXPECT_EQ(got.error().message,
              "decode response: more than " + std::to_string(limit) + " records in a list");
    EXPECT_EQ(got.error().kind, wire::ErrorKind::kLimit);
  }
}

// A context that ends while a long list is decoded ends the call with the
// context's error; the call never succeeds after it. The list is long
// enough to take far longer to decode than to send.
struct EndCase {
  const char* name;
  bool cancel;  // else a deadline
};

TEST_F(DecodeLimits, ContextEndingDuringTheDecodeEndsTheCall) {
  client::Options options;
  options.maxListRecords = static_cast<std::size_t>(-1);
  auto cl = clientFor("", options);
  // 1 MiB of `{}`: sent in a moment, some 350,000 records (about 100 MB,
  // within the memory budget) to make.
  const std::size_t records = 1024 * 1024 / 3;
  for (const ListCall& call : kCalls) {
    serve(call, call.body(records));
    for (const EndCase end : {EndCase{"Deadline", false}, EndCase{"Cancel", true}}) {
      auto [ctx, cancel] =
          end.cancel ? context::WithCancel(background_) : context::WithTimeout(background_, 30ms);
      std::thread canceller;
      if (end.cancel) {
        canceller = std::thread([cancel = cancel] {
          std::this_thread::sleep_for(30ms);
          cancel();
        });
      }
      wire::Expected<std::size_t> got;
      const auto took = timed([&] { got = call.run(*cl, ctx); });
      if (canceller.joinable()) canceller.join();
      ASSERT_FALSE(got.has_value()) << call.name << ", " << end.name << ": " << *got
                                    << " records after " << took.count() << " ms";
      EXPECT_THAT(got.error().message,
                  EndsWith(end.cancel ? "context canceled" : "context deadline exceeded"))
          << call.name << ", " << end.name;
      EXPECT_EQ(got.error().kind,
                end.cancel ? wire::ErrorKind::kCancelled : wire::ErrorKind::kDeadline)
          << call.name << ", " << end.name;
      EXPECT_LT(took, kPrompt) << call.name << ", " << end.name;
    }
  }
}

}  // namespace
}  // namespace clienttest
