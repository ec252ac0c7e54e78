// Status lines the fake service cannot send: HTTP/2 carries no reason phrase.
#include "client/status_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

TEST(ClientStatusText, FillsInTheStandardPhraseWhenNoneWasSent) {
  const std::pair<const char*, const char*> cases[] = {
      {"HTTP/2 404 \r\n", "404 Not Found"},
      {"HTTP/2 503\r\n", "503 Service Unavailable"},
      {"HTTP/3 429 \r\n", "429 Too Many Requests"},
      {"HTTP/1.1 404 Nicht gefunden\r\n", "404 Nicht gefunden"},
      {"HTTP/2 299 \r\n", "299"},
  };
  for (const auto& [line, text] : cases) {
    EXPECT_EQ(client::detail::StatusText(line), text) << line;
  }
}

}  // namespace
