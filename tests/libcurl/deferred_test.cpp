// The desktop program's libcurl, loaded by the first call: nothing of it is
// loaded before the first connect, and the client's calls work through it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "client/client.h"
#include "context/context.h"
#include "support/fake_service.h"

namespace {

bool libcurlLoaded() {
  void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_NOLOAD);
  if (library) dlclose(library);
  return library != nullptr;
}

TEST(DeferredLibcurl, LoadsAtTheFirstCallAndConnectsThroughIt) {
  testsupport::FakeService service;
  service.on("GET", "/api/v1/health",
             testsupport::Reply::Json(R"({"service":"s","database":"d","version":"1"})"));
  service.on("GET", "/api/v1/tools", testsupport::Reply::Json(R"({"tools":[]})"));
  ASSERT_FALSE(libcurlLoaded()) << "libcurl was loaded at start";

  auto made = client::New(service.url(), "token");
  ASSERT_TRUE(made.has_value()) << made.error().message;
  auto catalog = (*made)->LoadCatalog(context::Context::Background());
  ASSERT_TRUE(catalog.has_value()) << catalog.error().message;
  EXPECT_EQ(catalog->health.Service, "s");
  EXPECT_TRUE(libcurlLoaded());
}

// An unreachable service fails as a transport error, through libcurl's own
// messages.
TEST(DeferredLibcurl, ReportsLibcurlsErrors) {
  auto made = client::New("http://127.0.0.1:9", "");
  ASSERT_TRUE(made.has_value()) << made.error().message;
  auto catalog = (*made)->LoadCatalog(context::Context::Background());
  ASSERT_FALSE(catalog.has_value());
  EXPECT_EQ(catalog.error().kind, wire::ErrorKind::kTransport) << catalog.error().message;
  EXPECT_NE(catalog.error().message.find("health request: "), std::string::npos);
}

}  // namespace
