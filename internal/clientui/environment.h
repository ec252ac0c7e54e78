#pragma once

#include <QString>

namespace clientui {

inline constexpr char16_t kDefaultEndpoint[] = u"http://127.0.0.1:8081";

// The initial texts of the endpoint and token entries.
struct StartSettings {
  QString endpoint;
  QString token;  // empty when no variable counts
};

// Reads VELMORA_API_URL (else API_URL, else kDefaultEndpoint) and
// VELMORA_API_TOKEN (else API_TOKEN, else empty). A variable set to the empty
// text counts as unset; a value that counts is kept unchanged (no trimming).
// Reads no other variable. Never fails. Any thread.
StartSettings readStartSettings();

}  // namespace clientui
