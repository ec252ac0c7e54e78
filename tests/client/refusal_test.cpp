// The service's sentence in a refused reply: read only when the caller asks
// (the command line); by default the error is the status alone, as the
// desktop shows it.
#include <string>

#include "client_fixture.h"

namespace clienttest {
namespace {

struct RefusalCase {
  const char* name;
  std::string body;
  std::string withSentence;  // the error message when the body is read
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class Refusal : public ClientCalls, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusal, SentenceFollowsTheStatusOnlyWhenAsked) {
  const RefusalCase& c = GetParam();
  service_.on("POST", "/api/v1/tools/tcp-connect/run",
              Reply::Json(c.body, "HTTP/1.1 400 Bad Request"));
  service_.on("GET", "/api/v1/reports/r-9", Reply::Json(c.body, "HTTP/1.1 404 Not Found"));
  const wire::TextMap input{{"input", "127.0.0.1:99999"}};

  const auto plain = clientFor()->RunTool(background_, "tcp-connect", input);
  ASSERT_FALSE(plain.has_value());
  EXPECT_EQ(plain.error().message, "server returned 400 Bad Request");

  const auto reading = clientFor("", client::Options{.readRefusalBody = true});
  const auto told = reading->RunTool(background_, "tcp-connect", input);
  ASSERT_FALSE(told.has_value());
  EXPECT_EQ(told.error().message, "server returned 400 Bad Request" + c.withSentence);
  EXPECT_EQ(told.error().kind, wire::ErrorKind::kStatus);

  const auto fetched = reading->GetReport(background_, "r-9");
  ASSERT_FALSE(fetched.has_value());
  EXPECT_EQ(fetched.error().message, "server returned 404 Not Found" + c.withSentence);
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, Refusal,
    ::testing::Values(
        RefusalCase{"Sentence", R"({"error":"the port must be 1 to 65535"})",
                    ": the port must be 1 to 65535"},
        RefusalCase{"SpacesAround", "{\"error\":\"  no such tool \\n\"}", ": no such tool"},
        RefusalCase{"NotJson", "Bad Request", ""},
        RefusalCase{"NoErrorMember", R"({"message":"x"})", ""},
        RefusalCase{"NotAText", R"({"error":42})", ""}, RefusalCase{"Empty", "", ""},
        // Only the first 4096 bytes are read: a sentence that does not end there is left out.
        RefusalCase{"TooLong", R"({"error":")" + std::string(5000, 'x') + R"("})", ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace clienttest
