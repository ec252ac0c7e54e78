#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <string>

#include "client/records.h"
#include "wire/display.h"
#include "wire/reader.h"
#include "wire/writer.h"

namespace {

// Runs `fn` on a thread with a 1 MiB stack, the default on Windows.
void onSmallStack(std::function<void()> fn) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, 1 << 20), 0);
  pthread_t thread;
  auto body = [](void* arg) -> void* {
    (*static_cast<std::function<void()>*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, body, &fn), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

// `levels` nested values: arrays, or objects with one member "k".
std::string nested(std::size_t levels, bool objects) {
  std::string s;
  s.reserve(levels * 6);
  for (std::size_t i = 0; i < levels; ++i) s += objects ? "{\"k\":" : "[";
  s += "1";
  for (std::size_t i = 0; i < levels; ++i) s += objects ? "}" : "]";
  return s;
}

bool isDepthError(const wire::Expected<void>& r) {
  return !r.has_value() && r.error().kind == wire::ErrorKind::kLimit &&
         r.error().message ==
             "exceeded max depth of " + std::to_string(wire::kMaxDepth) + " nested values";
}

constexpr std::size_t kMax = wire::kMaxDepth;

TEST(DepthTest, ValuesAtTheLimitReadAndThoseBeyondFail) {
  onSmallStack([] {
    for (bool objects : {false, true}) {
      SCOPED_TRACE(objects ? "objects" : "arrays");
      // One level is the enclosing object of the record or of the Object.
      const std::string atLimit = nested(kMax - 1, objects);
      const std::string beyond = nested(kMax, objects);

      engine::types::Result r;
      ASSERT_TRUE(wire::ReadPayload("{\"evidence\":" + atLimit + "}", r));
      EXPECT_EQ(r.Evidence.bytes, atLimit);
      engine::types::Result r2;
      EXPECT_TRUE(isDepthError(wire::ReadPayload("{\"evidence\":" + beyond + "}", r2)));

      client::Health h;  // skipped members
      EXPECT_TRUE(wire::ReadPayload("{\"x\":" + atLimit + "}", h).has_value());
      EXPECT_TRUE(isDepthError(wire::ReadPayload("{\"x\":" + beyond + "}", h)));

      wire::Object o;
      ASSERT_TRUE(wire::ReadPayload("{\"x\":" + atLimit + "}", o));
      wire::Object copy = o;
      EXPECT_EQ(copy, o);
      EXPECT_EQ(wire::WriteObject(copy), "{\"x\":" + atLimit + "}");
      copy = wire::Object{};
      wire::Object o2;
      EXPECT_TRUE(isDepthError(wire::ReadPayload("{\"x\":" + beyond + "}", o2)));
      // Reply reader: the scan stops at the limit as well.
      wire::Object o3;
      auto reader = wire::ReplyReader::For(o3);
      reader.Feed("{\"x\":" + beyond + "}");
      EXPECT_TRUE(isDepthError(reader.Finish()));
    }
  });
}

TEST(DepthTest, AMillionOpeningBracketsFailCleanly) {
  onSmallStack([] {
    const std::string brackets(1'000'000, '[');
    wire::Object o;
    EXPECT_TRUE(isDepthError(wire::ReadPayload(brackets, o)));
    engine::types::Result r;
    EXPECT_TRUE(isDepthError(wire::ReadPayload("{\"evidence\":" + brackets, r)));
    client::Health h;
    EXPECT_TRUE(isDepthError(wire::ReadPayload("{\"x\":" + brackets, h)));
    wire::Object o2;
    EXPECT_TRUE(isDepthError(wire::ReadPayload("{\"x\":" + brackets, o2)));
    wire::Object o3;
    auto reader = wire::ReplyReader::For(o3);
    EXPECT_TRUE(reader.Feed(brackets));
    EXPECT_TRUE(isDepthError(reader.Finish()));
    auto shown = wire::Display(wire::RawValue{brackets});
    ASSERT_FALSE(shown.has_value());
    EXPECT_EQ(shown.error().kind, wire::ErrorKind::kLimit);
  });
}

TEST(DepthTest, DeepDisplayKeepsTheIndentation) {
  onSmallStack([] {
    const std::size_t levels = 3000;
    wire::Object o;
    ASSERT_TRUE(wire::ReadPayload("{\"x\":" + nested(levels, false) + "}", o));
    auto text = wire::Display(o);
    ASSERT_TRUE(text.has_value());
    auto raw = wire::Display(wire::RawValue{nested(levels, true)});
    ASSERT_TRUE(raw.has_value());
    // the innermost value sits at the deepest indentation
    EXPECT_NE(text->find("\n" + std::string(2 * (levels + 1), ' ') + "1\n"), std::string::npos);
    EXPECT_NE(raw->find("\n" + std::string(2 * levels, ' ') + "\"k\": 1\n"), std::string::npos);
  });
}

TEST(DepthTest, HandBuiltValuesFarBeyondTheLimit) {
  onSmallStack([] {
    wire::Value v;
    for (int i = 0; i < 200'000; ++i) {
      if (i % 2 == 0) {
        wire::List l;
        l.push_back(std::move(v));
        v = wire::Value::Of(std::move(l));
      } else {
        wire::Map m;
        m.emplace("k", std::move(v));
        v = wire::Value::Of(std::move(m));
      }
    }
    wire::Value copy = v;
    EXPECT_EQ(copy, v);
    EXPECT_EQ(wire::WriteValue(copy).size(), wire::WriteValue(v).size());
    copy = wire::Value();
    // v is destroyed at the end of the lambda, on the small stack
  });
}

}  // namespace
