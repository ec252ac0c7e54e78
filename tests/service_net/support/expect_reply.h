#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "reply_access.h"
#include "wire/error.h"
#include "wire/object.h"

namespace testnet {

// A tool's reply came, with `status` as its "status" (unless empty: a tool
// without one) and a "verdict" that holds `verdict`.
inline void ExpectReply(const wire::Expected<wire::Map>& r, std::string_view status,
                        std::string_view verdict) {
  ASSERT_TRUE(r) << r.error().message;
  if (!status.empty()) {
    EXPECT_EQ(At(*r, "status").asText(), status);
  }
  EXPECT_NE(At(*r, "verdict").asText().find(verdict), std::string::npos)
      << At(*r, "verdict").asText();
}

}  // namespace testnet
