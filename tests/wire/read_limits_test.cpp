// ReadLimits: how many records a list may hold, what the values made may
// cost, and the question asked while a long text is read.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "client/records.h"
#include "wire/object.h"
#include "wire/reader.h"

namespace {

using client::ReportDetail;
using client::toolResponse;

// `{"<member>":[<item>,<item>,...]}` with `n` items.
std::string listOf(std::string_view member, std::size_t n, std::string_view item = "{}") {
  std::string out = "{\"" + std::string(member) + "\":[";
  for (std::size_t i = 0; i < n; ++i) {
    if (i != 0) out += ',';
    out += item;
  }
  return out + "]}";
}

std::string tools(std::size_t n) { return listOf("tools", n); }

struct ListCase {
  const char* name;
  std::string json;
  std::size_t maxList;
  std::size_t maxOuter;
  std::string error;  // empty: the read succeeds
};

TEST(ReadLimits, BoundTheRecordsOfAList) {
  const std::string checks2 = R"([{"id":"a"},{"id":"b"}])";
  const ListCase cases[] = {
      {"AtTheLimit", tools(3), 3, 3, ""},
      {"OneMore", tools(4), 3, 3, "more than 3 records in a list"},
      {"OuterListBoundMoreTightly", tools(3), 5, 2, "more than 2 records in a list"},
      // The checks of a report are its own list; those of its summary lie a
      // level deeper, under the general bound.
      {"NestedListUnderTheGeneralBound", R"({"summary":{"checks":)" + checks2 + "}}", 2, 1, ""},
      {"NestedListPastIt", R"({"summary":{"checks":)" + checks2 + "}}", 1, 5,
       "more than 1 records in a list"},
      {"OuterListOfTheReport", R"({"checks":)" + checks2 + "}", 5, 1,
       "more than 1 records in a list"},
      // A repeated member is a list of its own again.
      {"RepeatedMember", R"({"checks":[{}],"checks":[{}]})", 1, 1, ""},
      {"EmptyList", R"({"checks":[]})", 0, 0, ""},
  };
  for (const auto& c : cases) {
    wire::ReadLimits limits;
    limits.maxListRecords = c.maxList;
    limits.maxOuterListRecords = c.maxOuter;
    wire::Expected<void> read;
    if (c.json.starts_with(R"({"tools")")) {
      toolResponse target;
      read = wire::ReadPayload(c.json, target, limits);
    } else {
      ReportDetail target;
      read = wire::ReadPayload(c.json, target, limits);
    }
    if (c.error.empty()) {
      EXPECT_TRUE(read.has_value()) << c.name << ": " << read.error().message;
      continue;
    }
    ASSERT_FALSE(read.has_value()) << c.name;
    EXPECT_EQ(read.error().message, c.error) << c.name;
    EXPECT_EQ(read.error().kind, wire::ErrorKind::kLimit) << c.name;
  }
}

// A long list is counted ahead once it is long: refused as soon as the
// count passes the bound, read whole when it does not, and a fault further
// on is still reported as the reader meets it.
TEST(ReadLimits, LongListsAreCountedAhead) {
  const std::size_t n = 3 * wire::kCountAheadFrom;
  std::string faulty = tools(n);
  faulty.insert(faulty.size() - 100, "x");
  const ListCase cases[] = {
      {"Fits", tools(n), n, n, ""},
      {"OneMore", tools(n + 1), n, n, "more than " + std::to_string(n) + " records in a list"},
      {"FaultFurtherOn", faulty, n, n, ""},
  };
  for (const auto& c : cases) {
    wire::ReadLimits limits;
    limits.maxListRecords = c.maxList;
    toolResponse target;
    const wire::Expected<void> read = wire::ReadPayload(c.json, target, limits);
    if (std::string_view(c.name) == "FaultFurtherOn") {
      ASSERT_FALSE(read.has_value());
      EXPECT_EQ(read.error().kind, wire::ErrorKind::kSyntax) << read.error().message;
      EXPECT_NE(read.error().message.find("invalid character 'x'"), std::string::npos)
          << read.error().message;
      continue;
    }
    if (c.error.empty()) {
      ASSERT_TRUE(read.has_value()) << c.name << ": " << read.error().message;
      EXPECT_EQ(target.Tools.size(), n) << c.name;
      continue;
    }
    ASSERT_FALSE(read.has_value()) << c.name;
    EXPECT_EQ(read.error().message, c.error) << c.name;
  }
}

// Without limits nothing changes: the same text reads as it always did.
TEST(ReadLimits, DefaultsBoundNothing) {
  toolResponse target;
  ASSERT_TRUE(wire::ReadPayload(tools(200'000), target, wire::ReadLimits{}).has_value());
  EXPECT_EQ(target.Tools.size(), 200'000u);
}

TEST(ReadLimits, BudgetCountsRecordsTextsAndFreeFormValues) {
  const std::string longText(1000, 'x');
  const struct {
    const char* name;
    std::string json;
    bool object;  // read into a free-form object, else a ReportDetail
  } cases[] = {
      {"ManyEmptyRecords", listOf("checks", 5000), false},
      {"LongTexts", listOf("checks", 200, R"({"id":")" + longText + R"("})"), false},
      {"RawEvidence", listOf("checks", 1, R"({"evidence":")" + std::string(300'000, 'e') + R"("})"),
       false},
      {"FreeFormValues", listOf("a", 20'000), true},
  };
  for (const auto& c : cases) {
    wire::ReadLimits limits;
    limits.maxDecodedBytes = 100'000;
    wire::Expected<void> read;
    if (c.object) {
      wire::Object target;
      read = wire::ReadPayload(c.json, target, limits);
    } else {
      ReportDetail target;
      read = wire::ReadPayload(c.json, target, limits);
    }
    ASSERT_FALSE(read.has_value()) << c.name;
    EXPECT_EQ(read.error().message, "decoded records larger than 100000 bytes") << c.name;
    EXPECT_EQ(read.error().kind, wire::ErrorKind::kLimit) << c.name;

    // The same text within a budget it fits.
    limits.maxDecodedBytes = 100'000'000;
    if (c.object) {
      wire::Object target;
      read = wire::ReadPayload(c.json, target, limits);
    } else {
      ReportDetail target;
      read = wire::ReadPayload(c.json, target, limits);
    }
    EXPECT_TRUE(read.has_value()) << c.name << ": " << read.error().message;
  }
}

// The interrupt is asked as the text is read, in steps of input and of
// values made, and its error ends the read unchanged.
TEST(ReadLimits, InterruptIsAskedWhileReadingAndEndsIt) {
  const std::size_t many = 10 * wire::kInterruptValues;
  const struct {
    const char* name;
    std::string json;
    std::size_t atLeast;  // questions for the whole text
  } cases[] = {
      {"ManyRecords", tools(many), 10},
      // Few values, much input: asked by the input read.
      {"LongSkippedMember",
       listOf("x", 10 * wire::kInterruptBytes / 1000, '"' + std::string(1000, 's') + '"'), 9},
      {"ManySmallMembers",
       [&] {
         std::string j = "{";
         for (std::size_t i = 0; i < many; ++i) j += std::string(i ? "," : "") + R"("id":"x")";
         return j + "}";
       }(),
       10},
      {"ManyFreeFormValues", listOf("x", many, "0"), 10},
  };
  for (const auto& c : cases) {
    std::size_t asked = 0;
    wire::ReadLimits limits;
    limits.interrupt = [&asked]() -> wire::Expected<void> {
      ++asked;
      return {};
    };
    wire::Object object;
    toolResponse target;
    wire::Expected<void> read = c.json.starts_with(R"({"tools")")
                                    ? wire::ReadPayload(c.json, target, limits)
                                    : wire::ReadPayload(c.json, object, limits);
    ASSERT_TRUE(read.has_value()) << c.name << ": " << read.error().message;
    EXPECT_GE(asked, c.atLeast) << c.name;

    limits.interrupt = [] {
      return wire::Expected<void>(wire::Fail(wire::ErrorKind::kCancelled, "stop"));
    };
    read = c.json.starts_with(R"({"tools")") ? wire::ReadPayload(c.json, target, limits)
                                             : wire::ReadPayload(c.json, object, limits);
    ASSERT_FALSE(read.has_value()) << c.name;
    EXPECT_EQ(read.error().message, "stop") << c.name;
    EXPECT_EQ(read.error().kind, wire::ErrorKind::kCancelled) << c.name;
  }
}

// A reply reader hands its limits to the decode, and asks the interrupt while
// it looks for a fault in a value cut short.
TEST(ReadLimits, ReplyReaderKeepsThem) {
  toolResponse target;
  wire::ReadLimits limits;
  limits.maxListRecords = 2;
  auto reader = wire::ReplyReader::For(target, limits);
  const std::string body = tools(3);
  ASSERT_TRUE(reader.Feed(body));
  auto read = reader.Finish();
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().message, "more than 2 records in a list");

  wire::ReadLimits stop;
  stop.interrupt = [] {
    return wire::Expected<void>(wire::Fail(wire::ErrorKind::kDeadline, "late"));
  };
  auto cut = wire::ReplyReader::For(target, stop);
  const std::string start = tools(20 * wire::kInterruptValues);
  EXPECT_FALSE(cut.Feed(start.substr(0, start.size() - 2)));
  read = cut.Finish();
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().message, "late");
}

}  // namespace
