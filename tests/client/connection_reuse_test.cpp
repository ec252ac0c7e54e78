// Connections left open by one call serve the next one.
#include <gtest/gtest.h>

#include "client/client.h"
#include "context/context.h"
#include "loopback_server.h"

namespace clienttest {
namespace {

TEST(ClientConnections, SequentialCallsReuseOneConnection) {
  LoopbackServer server(JsonReply(R"({"id":"r"})"));
  auto cl = client::New(server.url(), "");
  ASSERT_TRUE(cl.has_value());
  for (int i = 0; i < 5; ++i) {
    auto got = (*cl)->GetReport(context::Context::Background(), "r");
    ASSERT_TRUE(got.has_value()) << got.error().message;
  }
  EXPECT_EQ(server.requests(), 5);
  EXPECT_EQ(server.connections(), 1);
}

TEST(ClientConnections, ConnectionClosedByTheServerIsReplaced) {
  // The server promises keep-alive and closes anyway: a kept connection is
  // dead by the next call, which must still succeed.
  LoopbackServer server(JsonReply(R"({"id":"r"})"), /*closeAfterReply=*/true);
  auto cl = client::New(server.url(), "");
  ASSERT_TRUE(cl.has_value());
  for (int i = 0; i < 3; ++i) {
    auto got = (*cl)->GetReport(context::Context::Background(), "r");
    ASSERT_TRUE(got.has_value()) << got.error().message;
  }
  EXPECT_EQ(server.connections(), 3);
}

TEST(ClientConnections, ValueEndingBeforeTheBodyDoesNotPoisonTheConnection) {
  // White space after the value: the reader is done before the body is, yet
  // the next call on the kept connection reads its own reply.
  LoopbackServer server(JsonReply("{\"id\":\"r\"}\n\n\n"));
  auto cl = client::New(server.url(), "");
  ASSERT_TRUE(cl.has_value());
  for (int i = 0; i < 3; ++i) {
    auto got = (*cl)->GetReport(context::Context::Background(), "r");
    ASSERT_TRUE(got.has_value()) << got.error().message;
    EXPECT_EQ(got->ID, "r");
  }
}

}  // namespace
}  // namespace clienttest
