#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "client/client.h"
#include "context/context.h"
#include "support/fake_service.h"

namespace clienttest {

using namespace std::chrono_literals;
using testsupport::FakeService;
using testsupport::Piece;
using testsupport::Reply;

// A fake service and clients pointed at it.
class ClientCalls : public ::testing::Test {
 protected:
  client::ClientHandle clientFor(const std::string& token = "",
                                 client::Options options = client::Options{}) {
    auto made = client::New(service.url(), token, options);
    EXPECT_TRUE(made.has_value()) << made.error().message;
    return *made;
  }

  std::string url(std::string_view path) const { return service.url() + std::string(path); }

  context::Context background = context::Context::Background();
  FakeService service;
};

// Measures how long `f` takes.
template <class F>
std::chrono::milliseconds timed(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start);
}

// A bound limit for calls that must end at once, generous for slow machines.
inline constexpr std::chrono::milliseconds kPrompt = 3s;

}  // namespace clienttest
