#include "wire/reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog/tool.h"
#include "client/records.h"
#include "queue/progress_event.h"

namespace {

using client::ReportDetail;
using queue::ProgressEvent;

// ---- Member names: exact first, then simple case folding ----------------

struct NameCase {
  const char* json;
  std::string wantReportID;
};

class MemberNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(MemberNameTest, FillsReportIDOnlyWhenTheNameFolds) {
  ProgressEvent ev;
  ASSERT_TRUE(wire::ReadPayload(GetParam().json, ev).has_value()) << GetParam().json;
  EXPECT_EQ(ev.ReportID, GetParam().wantReportID) << GetParam().json;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MemberNameTest,
    ::testing::Values(NameCase{R"({"report_id":"a"})", "a"}, NameCase{R"({"Report_Id":"a"})", "a"},
                      NameCase{R"({"REPORT_ID":"a"})", "a"}, NameCase{R"({"reportid":"a"})", ""},
                      NameCase{R"({"report-id":"a"})", ""}, NameCase{R"({"report_id ":"a"})", ""},
                      // escapes are decoded before matching
                      NameCase{R"({"report\u005fid":"a"})", "a"},
                      // U+017F LONG S and U+212A KELVIN SIGN fold to s and k
                      NameCase{"{\"\xC5\xBFtatus\":\"x\",\"report_id\":\"\xC5\xBF\"}", "\xC5\xBF"},
                      NameCase{"{\"\xE2\x84\xAA\":1,\"report_id\":\"a\"}", "a"},
                      // dotless i (U+0131) does not fold to i
                      NameCase{"{\"report_\xC4\xB1\x64\":\"a\"}", ""},
                      // an exact match wins over an earlier folded one
                      NameCase{R"({"REPORT_ID":"folded","report_id":"exact"})", "exact"},
                      NameCase{R"({"report_id":"exact","REPORT_ID":"folded"})", "folded"}));

TEST(ReaderTest, NonAsciiFoldingLettersReachTheirFields) {
  ReportDetail d;
  // "CHEC" U+212A "S" and U+017F "TATUS"
  ASSERT_TRUE(wire::ReadPayload("{\"CHEC\xE2\x84\xAAS\":[{}],\"\xC5\xBFTATUS\":\"x\"}", d));
  EXPECT_EQ(d.Checks.size(), 1u);
  EXPECT_EQ(d.Status, "x");
}

TEST(ReaderTest, ReportDetailMembersInUpperCase) {
  ReportDetail d;
  ASSERT_TRUE(wire::ReadPayload(
      R"({"ID":"r1","Status":"running","Summary":{"Total_Checks":3},"CHECKS":[{"Id":"c"}]})", d));
  EXPECT_EQ(d.ID, "r1");
  EXPECT_EQ(d.Status, "running");
  ASSERT_TRUE(d.Summary.has_value());
  EXPECT_EQ(d.Summary->TotalChecks, 3);
  ASSERT_EQ(d.Checks.size(), 1u);
  EXPECT_EQ(d.Checks[0].ID, "c");
}

TEST(ReaderTest, UnknownMembersAreSkippedWhateverTheirValue) {
  ReportDetail d;
  ASSERT_TRUE(wire::ReadPayload(
      R"({"x":{"a":[1,{"b":null}],"c":"}"},"id":"r","y":[[],{}],"z":-1.5e3,"w":"\"]"})", d));
  EXPECT_EQ(d.ID, "r");
  // the skipped value must still be JSON
  for (const char* bad :
       {R"({"x":[1,],"id":"r"})", R"({"x":{"a"},"id":"r"})", R"({"x":01,"id":"r"})",
        R"({"x":tru,"id":"r"})", "{\"x\":\"a\x01\",\"id\":\"r\"}", R"({"x":"\q","id":"r"})",
        // a malformed object, its braces balanced by the record's missing one
        R"({"x":{"a"})", R"({"x":{"a":1,})"}) {
    ReportDetail t;
    auto r = wire::ReadPayload(bad, t);
    ASSERT_FALSE(r.has_value()) << bad;
    EXPECT_EQ(r.error().kind, wire::ErrorKind::kSyntax) << bad << ": " << r.error().message;
  }
}

TEST(ReaderTest, RepeatedMembersApplyEachTime) {
  ReportDetail d;
  ASSERT_TRUE(wire::ReadPayload(
      R"({"id":"a","checks":[{"id":"1"},{"id":"2"}],"id":"b","checks":[{"id":"3"}],)"
      R"("summary":{"passed":1,"failures":2},"summary":{"passed":5}})",
      d));
  EXPECT_EQ(d.ID, "b");
  ASSERT_EQ(d.Checks.size(), 1u);
  EXPECT_EQ(d.Checks[0].ID, "3");
  // a repeated record member is read into the record that is already there
  EXPECT_EQ(d.Summary->Passed, 5);
  EXPECT_EQ(d.Summary->Failures, 2);
}

// ---- Values by field type -------------------------------------------------

struct FailCase {
  const char* json;
  const char* says = nullptr;  // a part of the message, when it matters
};

class ProgressFailTest : public ::testing::TestWithParam<FailCase> {};

TEST_P(ProgressFailTest, WholeReadFails) {
  ProgressEvent ev;
  auto r = wire::ReadPayload(GetParam().json, ev);
  ASSERT_FALSE(r.has_value()) << GetParam().json;
  EXPECT_FALSE(r.error().message.empty());
  EXPECT_EQ(r.error().kind, wire::ErrorKind::kSyntax) << r.error().message;
  if (GetParam().says != nullptr) {
    EXPECT_NE(r.error().message.find(GetParam().says), std::string::npos) << r.error().message;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Integers, ProgressFailTest,
    ::testing::Values(FailCase{R"({"percentage":12.5})"}, FailCase{R"({"percentage":"12"})"},
                      FailCase{R"({"percentage":1e2})"}, FailCase{R"({"percentage":12E0})"},
                      FailCase{R"({"percentage":012})"}, FailCase{R"({"percentage":-})"},
                      FailCase{R"({"percentage":+1})"}, FailCase{R"({"percentage":true})"},
                      FailCase{R"({"percentage":9223372036854775808})"},
                      FailCase{R"({"percentage":-9223372036854775809})"},
                      FailCase{R"({"percentage":99999999999999999999999})"}));

INSTANTIATE_TEST_SUITE_P(
    Kinds, ProgressFailTest,
    ::testing::Values(FailCase{R"({"status":5})", "cannot read a JSON number"},
                      FailCase{R"({"status":-1})", "cannot read a JSON number"},
                      FailCase{R"({"timestamp":5})", "cannot read a JSON number"},
                      FailCase{R"({"status":["a"]})"}, FailCase{R"({"status":{}})"},
                      FailCase{R"({"status":true})"}, FailCase{R"({"timestamp":"yesterday"})"},
                      FailCase{R"({"timestamp":5})"},
                      FailCase{R"({"timestamp":"2026-02-30T00:00:00Z"})"}, FailCase{R"([])"},
                      FailCase{R"("text")"}, FailCase{R"(7)"}, FailCase{R"(true)"}));

INSTANTIATE_TEST_SUITE_P(
    Syntax, ProgressFailTest,
    ::testing::Values(FailCase{R"({"status":"a",})"}, FailCase{R"({,"status":"a"})"},
                      FailCase{R"({"status" "a"})"}, FailCase{R"({status:"a"})"},
                      FailCase{R"({'status':'a'})"}, FailCase{"{\"status\":\"a\nb\"}"},
                      FailCase{R"({"status":"\x41"})"}, FailCase{R"({"status":"\u12"})"},
                      FailCase{R"({"status":"\u00zz"})", "four hexadecimal digits after \\u"},
                      FailCase{R"({"status":"a"}})"}, FailCase{R"({"status":nul})"},
                      FailCase{R"({"status":NULL})"}, FailCase{"\xEF\xBB\xBF{}"}));

TEST(ReaderTest, IntegerLimits) {
  struct Case {
    const char* json;
    bool ok;
    std::int32_t duration;
  } cases[] = {
      {R"({"duration_ms":2147483647})", true, 2147483647},
      {R"({"duration_ms":-2147483648})", true, -2147483647 - 1},
      {R"({"duration_ms":2147483648})", false, 0},
      {R"({"duration_ms":-2147483649})", false, 0},
      {R"({"duration_ms":-0})", true, 0},
      {R"({"duration_ms":0})", true, 0},
  };
  for (const auto& c : cases) {
    engine::types::Result r;
    auto got = wire::ReadPayload(c.json, r);
    EXPECT_EQ(got.has_value(), c.ok) << c.json;
    if (got) {
      EXPECT_EQ(r.DurationMs, c.duration) << c.json;
    }
  }
  ProgressEvent ev;
  ASSERT_TRUE(wire::ReadPayload(R"({"percentage":-9223372036854775808})", ev));
  EXPECT_EQ(ev.Percentage, INT64_MIN);
  ASSERT_TRUE(wire::ReadPayload(R"({"percentage":9223372036854775807})", ev));
  EXPECT_EQ(ev.Percentage, INT64_MAX);
}

TEST(ReaderTest, ConsentRequiredAsTextFailsTheCatalog) {
  client::toolResponse tr;
  auto text = wire::ReadPayload(R"({"tools":[{"id":"a","consent_required":"true"}]})", tr);
  ASSERT_FALSE(text.has_value());
  EXPECT_EQ(text.error().message,
            "cannot read a JSON string at offset 39 into a field of type boolean");
  client::toolResponse ok;
  ASSERT_TRUE(
      wire::ReadPayload(R"({"tools":[{"id":"a","consent_required":true},{"id":"b"}]})", ok));
  ASSERT_EQ(ok.Tools.size(), 2u);
  EXPECT_TRUE(ok.Tools[0].ConsentRequired);
  EXPECT_FALSE(ok.Tools[1].ConsentRequired);
}

TEST(ReaderTest, NullRules) {
  // Fields that ignore null keep what an earlier member put there.
  ReportDetail d;
  ASSERT_TRUE(wire::ReadPayload(
      R"({"id":"r","id":null,"status":null,"created_at":null,"summary":null,"checks":null,)"
      R"("started_at":null})",
      d));
  EXPECT_EQ(d.ID, "r");
  EXPECT_EQ(d.Status, "");
  EXPECT_TRUE(d.CreatedAt.IsZero());
  EXPECT_FALSE(d.Summary.has_value());
  EXPECT_TRUE(d.Checks.empty());
  EXPECT_FALSE(d.StartedAt.has_value());

  // null into an optional or a list clears what was there
  ReportDetail e;
  ASSERT_TRUE(
      wire::ReadPayload(R"({"summary":{"passed":1},"summary":null,"checks":[{}],"checks":null,)"
                        R"("started_at":"2026-01-02T03:04:05Z","started_at":null})",
                        e));
  EXPECT_FALSE(e.Summary.has_value());
  EXPECT_TRUE(e.Checks.empty());
  EXPECT_FALSE(e.StartedAt.has_value());

  // null list elements give empty records; null evidence is the four bytes null
  ReportDetail f;
  ASSERT_TRUE(wire::ReadPayload(R"({"checks":[null,{"id":"x","evidence":null},null]})", f));
  ASSERT_EQ(f.Checks.size(), 3u);
  EXPECT_EQ(f.Checks[0], engine::types::Result{});
  EXPECT_EQ(f.Checks[1].ID, "x");
  EXPECT_EQ(f.Checks[1].Evidence.bytes, "null");
  EXPECT_TRUE(f.Checks[2].Evidence.empty());

  // null into integers, booleans and times keeps what an earlier member gave
  ProgressEvent ev;
  ASSERT_TRUE(wire::ReadPayload(
      R"({"percentage":5,"percentage":null,"timestamp":"2026-01-02T03:04:05Z","timestamp":null})",
      ev));
  EXPECT_EQ(ev.Percentage, 5);
  EXPECT_EQ(ev.Timestamp.year, 2026);
  client::toolResponse tr;
  ASSERT_TRUE(
      wire::ReadPayload(R"({"tools":[{"consent_required":true,"consent_required":null}]})", tr));
  EXPECT_TRUE(tr.Tools.at(0).ConsentRequired);

  // null as a whole leaves the target as it was
  ReportDetail whole;
  whole.ID = "kept";
  ASSERT_TRUE(wire::ReadPayload(" null ", whole));
  EXPECT_EQ(whole.ID, "kept");
  ReportDetail fresh;
  ASSERT_TRUE(wire::ReadPayload("null", fresh));
  EXPECT_EQ(fresh, ReportDetail{});
}

TEST(ReaderTest, CreatedAtMustBeADateTime) {
  ReportDetail d;
  EXPECT_FALSE(wire::ReadPayload(R"({"id":"r","created_at":"not a date"})", d));
  ReportDetail ok;
  ASSERT_TRUE(wire::ReadPayload(R"({"created_at":"2026-12-21T08:04:58.5+01:00"})", ok));
  EXPECT_EQ(ok.CreatedAt.hour, 8);
  EXPECT_EQ(ok.CreatedAt.nanosecond, 500000000);
  EXPECT_EQ(ok.CreatedAt.offsetMinutes, 60);
}

TEST(ReaderTest, StringsDecode) {
  struct Case {
    const char* json;
    std::string want;
  } cases[] = {
      {R"("a\"b\\c\/d\b\f\n\r\t")", "a\"b\\c/d\b\f\n\r\t"},
      {R"("\u00e9\u20AC")", "\xC3\xA9\xE2\x82\xAC"},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},  // a surrogate pair
      {R"("\ud83d")", "\xEF\xBF\xBD"},            // lone high
      {R"("\ude00x")", "\xEF\xBF\xBDx"},          // lone low
      {R"("\ud83d\u0041")",
       "\xEF\xBF\xBD"
       "A"},  // high then not low
      {R"("\ud83d\ud83d\ude00")", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
      {"\"a\xFF"
       "b\"",
       "a\xEF\xBF\xBD"
       "b"},                                                         // invalid byte
      {"\"\xE2\x82\"", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // cut sequence: one per byte
      {"\"\xC0\xAF\"", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
      {"\"\xED\xA0\x80\"", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // encoded surrogate
      {"\"\xF4\x90\x80\x80\"", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\"\xF0\x9F\x98\x80\"", "\xF0\x9F\x98\x80"},
      {"\"\x7F\"", "\x7F"},
  };
  for (const auto& c : cases) {
    ProgressEvent ev;
    std::string json = std::string(R"({"message":)") + c.json + "}";
    ASSERT_TRUE(wire::ReadPayload(json, ev)) << json;
    EXPECT_EQ(ev.Message, c.want) << json;
  }
}

TEST(ReaderTest, EvidenceKeepsItsBytesExactly) {
  engine::types::Result r;
  const std::string evidence = "{ \"b\" : [ 1 ,\n\t2.50e0 ],\"s\":\"\\u00e9\xFF\",\"b\":true }";
  ASSERT_TRUE(wire::ReadPayload("{\"evidence\":" + evidence + " , \"id\":\"x\"}", r));
  EXPECT_EQ(r.Evidence.bytes, evidence);
  for (const char* scalar : {"\"s\"", "-1.5E+3", "true", "false", "null", "0"}) {
    engine::types::Result s;
    ASSERT_TRUE(wire::ReadPayload(std::string("{\"evidence\":") + scalar + "}", s)) << scalar;
    EXPECT_EQ(s.Evidence.bytes, scalar);
  }
}

TEST(ReaderTest, PayloadEndings) {
  constexpr auto kEnd = wire::ErrorKind::kEndOfInput;
  constexpr auto kCut = wire::ErrorKind::kTruncated;
  struct Case {
    const char* text;
    const char* error;  // nullptr: success
    wire::ErrorKind kind = wire::ErrorKind::kOther;
  } cases[] = {
      {"", "EOF", kEnd},
      {" \t\r\n", "EOF", kEnd},
      {R"({"id":"a"})", nullptr},
      {" \n{\"id\":\"a\"}\r\n\t ", nullptr},
      {R"({"id":"a")", "unexpected EOF", kCut},
      {R"({"id":"a)", "unexpected EOF", kCut},
      {R"({"id":)", "unexpected EOF", kCut},
      {R"({"id")", "unexpected EOF", kCut},
      {R"({"checks":[{"id":"a"},)", "unexpected EOF", kCut},
      {R"({"id":"a\)", "unexpected EOF", kCut},
      {R"({"id":"\u00)", "unexpected EOF", kCut},
      {R"({"id":tr)", "unexpected EOF", kCut},
      {"{", "unexpected EOF", kCut},
  };
  for (const auto& c : cases) {
    ReportDetail d;
    auto r = wire::ReadPayload(c.text, d);
    if (c.error == nullptr) {
      EXPECT_TRUE(r.has_value()) << c.text << ": " << r.error().message;
    } else {
      ASSERT_FALSE(r.has_value()) << c.text;
      EXPECT_EQ(r.error().message, c.error) << c.text;
      EXPECT_EQ(r.error().kind, c.kind) << c.text;
    }
  }
  // two values as one payload fail; anything but white space after the value too
  for (const char* bad :
       {R"({"id":"a"}{"id":"b"})", R"({"id":"a"} x)", "{\"id\":\"a\"}\v", "null null"}) {
    ReportDetail d;
    auto r = wire::ReadPayload(bad, d);
    ASSERT_FALSE(r.has_value()) << bad;
    EXPECT_NE(r.error().message, "EOF");
    EXPECT_EQ(r.error().kind, wire::ErrorKind::kSyntax) << bad;
  }
}

TEST(ReaderTest, FreeFormObject) {
  wire::Object o;
  ASSERT_TRUE(wire::ReadPayload(
      R"({"n":-1.5e2,"t":"x\u0041","b":false,"z":null,"l":[1,[],{}],"m":{"k":"v"},"n":2,)"
      R"("tiny":1e-400,"Ka":1})",
      o));
  ASSERT_FALSE(o.absent());
  const wire::Map& m = *o.members;
  EXPECT_EQ(m.at("n").asNumber(), 2);  // a repeated name keeps the last value
  EXPECT_EQ(m.at("t").asText(), "xA");
  EXPECT_FALSE(m.at("b").asBool());
  EXPECT_TRUE(m.at("z").isNull());
  ASSERT_EQ(m.at("l").asList().size(), 3u);
  EXPECT_EQ(m.at("l").asList()[1].asList().size(), 0u);
  EXPECT_EQ(m.at("m").asMap().at("k").asText(), "v");
  EXPECT_EQ(m.at("tiny").asNumber(), 0.0);
  EXPECT_EQ(m.count("ka"), 0u);  // names are taken as written

  struct Bad {
    const char* json;
    const char* says;
  } bads[] = {
      {R"({"n":1e400})", "beyond the range of a double"},
      {R"({"n":1e+400})", "beyond the range of a double"},
      {R"({"n":-1e309})", "beyond the range of a double"},
      {R"({"n":[1,2,1.8e308]})", "beyond the range of a double"},
      {R"([1])", "cannot read a JSON array"},
      {R"("s")", "cannot read a JSON string"},
      {R"({"n":01})", "invalid character '1'"},
      {R"({"n":.5})", "invalid character '.'"},
      {R"({"n":1.})", "invalid character '}'"},
  };
  for (const auto& bad : bads) {
    wire::Object b;
    auto r = wire::ReadPayload(bad.json, b);
    ASSERT_FALSE(r.has_value()) << bad.json;
    EXPECT_NE(r.error().message.find(bad.says), std::string::npos) << r.error().message;
  }
  wire::Object empty;
  ASSERT_TRUE(wire::ReadPayload("{}", empty));
  EXPECT_FALSE(empty.absent());
  EXPECT_TRUE(empty.members->empty());
  wire::Object null;
  ASSERT_TRUE(wire::ReadPayload("null", null));
  EXPECT_TRUE(null.absent());
}

}  // namespace
