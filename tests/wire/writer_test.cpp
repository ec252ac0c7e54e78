#include "wire/writer.h"

#include <gtest/gtest.h>

#include <string>

#include "client/records.h"
#include "queue/progress_event.h"
#include "wire/reader.h"

namespace {

TEST(WriterTest, WriteBody) {
  struct Case {
    wire::TextMap body;
    const char* want;
  } cases[] = {
      {{}, "{}"},
      {{{"profile", "full"}, {"domain", "x&y"}}, R"({"domain":"x\u0026y","profile":"full"})"},
      {{{"b", ""}, {"a", "1"}, {"B", "2"}}, R"({"B":"2","a":"1","b":""})"},
      {{{"\xC3\xA9", "e"}, {"z", "z"}}, "{\"z\":\"z\",\"\xC3\xA9\":\"e\"}"},  // byte order
  };
  for (const auto& c : cases) {
    auto got = wire::WriteBody(c.body);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, c.want);
  }
}

TEST(WriterTest, AppendStringEscapes) {
  struct Case {
    std::string in;
    std::string want;
  } cases[] = {
      {"plain text", "\"plain text\""},
      {"q\"b\\", R"("q\"b\\")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("\x00\x01\x1f\x0b", 4), R"("\u0000\u0001\u001f\u000b")"},
      {"<a>&", R"("\u003ca\u003e\u0026")"},
      {"\xE2\x80\xA8\xE2\x80\xA9", R"("\u2028\u2029")"},
      // other characters that begin with the byte 0xE2 stay as they are
      {"\xE2\x82\xAC\xE2\x80\xA6\xE2\x80\xA7\xE2\x80\xAA",
       "\"\xE2\x82\xAC\xE2\x80\xA6\xE2\x80\xA7\xE2\x80\xAA\""},
      {"/\x7f", "\"/\x7f\""},
      {"\xC3\xA9\xF0\x9F\x98\x80", "\"\xC3\xA9\xF0\x9F\x98\x80\""},
      {"a\xFF"
       "b",
       "\"a\xEF\xBF\xBD"
       "b\""},
      {"\xE2\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const auto& c : cases) {
    std::string out = "x";
    wire::AppendString(out, c.in);
    EXPECT_EQ(out, "x" + c.want) << c.in;
  }
}

TEST(WriterTest, WriteRecordOmitsOnlyMarkedEmptyMembers) {
  queue::ProgressEvent empty;
  EXPECT_EQ(wire::WriteRecord(empty),
            R"({"report_id":"","status":"","message":"","timestamp":"0001-01-01T00:00:00Z"})");

  queue::ProgressEvent ev{"r1", "running", "dns.a", "<ok>", 40, {2026, 12, 21, 8, 4, 58, 0, 0}};
  EXPECT_EQ(wire::WriteRecord(ev),
            R"({"report_id":"r1","status":"running","check_id":"dns.a","message":"\u003cok\u003e",)"
            R"("percentage":40,"timestamp":"2026-12-21T08:04:58Z"})");

  client::ReportDetail d;
  d.ID = "r";
  EXPECT_EQ(
      wire::WriteRecord(d),
      R"({"id":"r","domain":"","profile":"","status":"","created_at":"0001-01-01T00:00:00Z"})");

  engine::types::Result r;
  EXPECT_EQ(wire::WriteRecord(r),
            R"({"id":"","category":"","status":"","explanation":"","evidence":null,"vantage":"",)"
            R"("duration_ms":0,"observed_at":"0001-01-01T00:00:00Z"})");
}

TEST(WriterTest, WrittenRecordsReadBackEqual) {
  client::ReportDetail d;
  d.ID = "r-1";
  d.Domain = "example.test";
  d.Profile = "full";
  d.Status = "completed";
  d.CreatedAt = {2026, 12, 21, 8, 0, 0, 0, 0};
  d.StartedAt = wire::Time{2026, 12, 21, 8, 0, 1, 250000000, 60};
  engine::types::Result res;
  res.ID = "dns.a";
  res.Status = "pass";
  res.Evidence.bytes = R"({"b": [1, 2.50], "a": "x<y"})";
  res.DurationMs = -7;
  res.Provenance = "p";
  d.Checks = {res, engine::types::Result{}};
  engine::types::ReportSummary s;
  s.TotalChecks = 2;
  s.TotalDuration = INT64_MIN;
  s.Checks = {res};
  d.Summary = s;

  client::ReportDetail back;
  ASSERT_TRUE(wire::ReadPayload(wire::WriteRecord(d), back));
  // an empty raw value is written as null and reads back as those four bytes
  d.Checks[1].Evidence.bytes = "null";
  EXPECT_EQ(back, d);

  client::toolResponse tr;
  tr.Tools.push_back(catalog::Tool{"a", "A", "dns", "p", "v", "implemented", "x", "src", true});
  tr.Tools.push_back(catalog::Tool{});
  client::toolResponse tback;
  ASSERT_TRUE(wire::ReadPayload(wire::WriteRecord(tr), tback));
  EXPECT_EQ(tback, tr);
}

TEST(WriterTest, WriteObject) {
  EXPECT_EQ(wire::WriteObject(wire::Object{}), "null");
  EXPECT_EQ(wire::WriteObject(wire::Object::Of({})), "{}");
  wire::Map m;
  m["z"] = wire::Value::Of(wire::List{wire::Value(), wire::Value::Bool(true),
                                      wire::Value::Number(2.5), wire::Value::Of(wire::List{})});
  m["a"] =
      wire::Value::Of(wire::Map{{"y", wire::Value::Text("&")}, {"x", wire::Value::Number(1e21)}});
  EXPECT_EQ(wire::WriteObject(wire::Object::Of(m)),
            R"({"a":{"x":1e+21,"y":"\u0026"},"z":[null,true,2.5,[]]})");
  EXPECT_EQ(wire::WriteValue(wire::Value::Number(-0.0)), "-0");

  wire::Object o;
  ASSERT_TRUE(wire::ReadPayload(R"({"b":[1,2.50],"a":"x<y","c":{}})", o));
  EXPECT_EQ(wire::WriteObject(o), R"({"a":"x\u003cy","b":[1,2.5],"c":{}})");
}

}  // namespace
