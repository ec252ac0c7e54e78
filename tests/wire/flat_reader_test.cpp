// The flat path of read payload against the general reader: the same
// outcome, the same error (message and kind) and the same target, from a
// fresh record and from one that earlier members filled.
#include "wire/flat_reader.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "client/records.h"
#include "queue/progress_event.h"
#include "wire/reader.h"

namespace {

using queue::ProgressEvent;

struct FlatCase {
  std::string json;
  bool flat;  // whether the flat path reads it itself
};

void PrintTo(const FlatCase& c, std::ostream* os) { *os << c.json; }

// Every field set, so that a member which must leave a field alone shows.
ProgressEvent filled() {
  return ProgressEvent{"old-id", "old-status", "old-check", "old", 77, {2020, 1, 2, 3, 4, 5, 6, 0}};
}

template <class R>
void expectSameAsGeneral(const std::string& json, const R& start) {
  R general = start;
  R flat = start;
  auto want = wire::detail::ReadText(json, general);
  auto got = wire::ReadPayload(json, flat);
  ASSERT_EQ(got.has_value(), want.has_value()) << json;
  if (!want) {
    EXPECT_EQ(got.error().message, want.error().message) << json;
    EXPECT_EQ(got.error().kind, want.error().kind) << json;
  }
  EXPECT_EQ(flat, general) << json;
}

class FlatReaderTest : public ::testing::TestWithParam<FlatCase> {};

TEST_P(FlatReaderTest, ReadsAsTheGeneralReader) {
  const FlatCase& c = GetParam();
  expectSameAsGeneral(c.json, ProgressEvent{});
  expectSameAsGeneral(c.json, filled());
  ProgressEvent probe;
  EXPECT_EQ(wire::detail::ReadFlat(c.json, probe), c.flat) << c.json;
}

const std::string kFull =
    R"({"report_id":"r1","status":"running","check_id":"dns.a","message":"Checking MX",)"
    R"("percentage":40,"timestamp":"2026-12-21T08:04:58.5+01:00"})";

INSTANTIATE_TEST_SUITE_P(
    Taken, FlatReaderTest,
    ::testing::Values(
        FlatCase{kFull, true}, FlatCase{"{}", true}, FlatCase{" \t\r\n{ }\n", true},
        FlatCase{R"({"REPORT_ID":"a","Status":"s","Check_Id":"c","PERCENTAGE":5})", true},
        // an exact name wins over an earlier or later folded one
        FlatCase{R"({"REPORT_ID":"folded","report_id":"exact"})", true},
        FlatCase{R"({"report_id":"exact","REPORT_ID":"folded"})", true},
        // names that fold onto no field, and members no field takes
        FlatCase{R"({"reportid":"a","report-id":"b","report_id ":"c","status":"s"})", true},
        FlatCase{R"({"x":"y","n":-12,"t":true,"f":false,"z":null,"status":"s"})", true},
        // repeated members apply each time; null leaves the field alone
        FlatCase{R"({"status":"a","percentage":1,"status":"b","percentage":2})", true},
        FlatCase{R"({"status":null,"percentage":null,"timestamp":null,"message":null})", true},
        FlatCase{R"({"status":"a","status":null})", true},
        FlatCase{"{\"message\":\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\x7F\"}", true},
        FlatCase{R"({"message":""})", true}, FlatCase{R"({"percentage":-0})", true},
        FlatCase{R"({"percentage":0})", true},
        FlatCase{R"({"percentage":9223372036854775807})", true},
        FlatCase{R"({"percentage":-9223372036854775808})", true},
        FlatCase{R"({"timestamp":"0001-01-01T00:00:00Z"})", true}));

INSTANTIATE_TEST_SUITE_P(
    LeftToTheGeneralReader, FlatReaderTest,
    ::testing::Values(
        // escapes in values and names
        FlatCase{R"({"message":"a\"b"})", false}, FlatCase{R"({"message":"\u00e9"})", false},
        FlatCase{R"({"message":"\ud83d"})", false}, FlatCase{R"({"report\u005fid":"a"})", false},
        FlatCase{R"({"message":"\q"})", false}, FlatCase{R"({"message":"\u00zz"})", false},
        // names beyond ASCII, which may fold onto a field
        FlatCase{"{\"\xC5\xBFtatus\":\"x\"}", false}, FlatCase{"{\"\xE2\x84\xAA\":1}", false},
        FlatCase{"{\"report_\xC4\xB1\x64\":\"a\"}", false},
        // bytes that are not valid UTF-8 become U+FFFD
        FlatCase{"{\"message\":\"a\xFF\"}", false}, FlatCase{"{\"message\":\"\xE2\x82\"}", false},
        FlatCase{"{\"message\":\"\xED\xA0\x80\"}", false},
        // bad numbers and numbers that are no integer
        FlatCase{R"({"percentage":12.5})", false}, FlatCase{R"({"percentage":1e2})", false},
        FlatCase{R"({"percentage":12E0})", false}, FlatCase{R"({"percentage":012})", false},
        FlatCase{R"({"percentage":-01})", false}, FlatCase{R"({"percentage":-})", false},
        FlatCase{R"({"percentage":+1})", false}, FlatCase{R"({"percentage":"12"})", false},
        FlatCase{R"({"percentage":9223372036854775808})", false},
        FlatCase{R"({"percentage":-9223372036854775809})", false},
        FlatCase{R"({"percentage":99999999999999999999999})", false},
        FlatCase{R"({"x":1.5,"status":"s"})", false}, FlatCase{R"({"x":01})", false},
        // values of the wrong kind, and times that are none
        FlatCase{R"({"status":5})", false}, FlatCase{R"({"status":true})", false},
        FlatCase{R"({"status":["a"]})", false}, FlatCase{R"({"status":{}})", false},
        FlatCase{R"({"timestamp":"yesterday"})", false}, FlatCase{R"({"timestamp":5})", false},
        FlatCase{R"({"timestamp":"2026-02-30T00:00:00Z"})", false},
        // nested members no field takes, well-formed or not
        FlatCase{R"({"x":{"a":[1]},"status":"s"})", false}, FlatCase{R"({"x":[],"id":"r"})", false},
        FlatCase{R"({"x":{"a"},"status":"s"})", false}, FlatCase{R"({"x":{"a":1,}})", false},
        FlatCase{R"({"x":{"a"})", false}, FlatCase{R"({"x":{"a":1,})", false},
        // words
        FlatCase{R"({"status":nul})", false}, FlatCase{R"({"status":NULL})", false},
        FlatCase{R"({"x":tru})", false}, FlatCase{R"({"x":nullx})", false},
        FlatCase{R"({"status":nullnull})", false},
        // trailing bytes
        FlatCase{kFull + "x", false}, FlatCase{kFull + kFull, false}, FlatCase{kFull + " }", false},
        FlatCase{kFull + "\v", false}, FlatCase{"{}{}", false}, FlatCase{"{} null", false},
        // syntax and cuts
        FlatCase{R"({"status":"a",})", false}, FlatCase{R"({,"status":"a"})", false},
        FlatCase{R"({"status" "a"})", false}, FlatCase{R"({status:"a"})", false},
        FlatCase{R"({'status':'a'})", false}, FlatCase{"{\"status\":\"a\nb\"}", false},
        FlatCase{"{\"st\tatus\":\"a\"}", false}, FlatCase{R"({"status":"a"}})", false},
        FlatCase{R"({"status":"a")", false}, FlatCase{R"({"status":"a)", false},
        FlatCase{R"({"status":)", false}, FlatCase{R"({"status")", false}, FlatCase{"{", false},
        FlatCase{"{ ", false}, FlatCase{"\xEF\xBB\xBF{}", false},
        // no object at all
        FlatCase{"", false}, FlatCase{" \t", false}, FlatCase{"null", false},
        FlatCase{" null ", false}, FlatCase{"nul", false}, FlatCase{"[]", false},
        FlatCase{R"("text")", false}, FlatCase{"7", false}, FlatCase{"}", false}));

TEST(FlatReaderTest, HealthReadsAsTheGeneralReader) {
  for (const char* json : {R"({"service":"velmora","database":"ok","version":"1.0.0"})",
                           R"({"Service":"a","VERSION":"b","extra":12})",
                           R"({"service":"a\u0041"})", R"({"service":5})", R"({"service":"a")"}) {
    expectSameAsGeneral(json, client::Health{});
    expectSameAsGeneral(json, client::Health{"s", "d", "v"});
  }
}

}  // namespace
