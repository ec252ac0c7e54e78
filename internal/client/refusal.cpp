#include "client/refusal.h"

#include "text/unicode_space.h"
#include "wire/reader.h"

namespace client {

std::string RefusalSentence(std::string_view body) {
  Refusal refusal;
  if (!wire::ReadPayload(body, refusal)) return {};
  return std::string(text::TrimUnicodeSpace(refusal.Error));
}

}  // namespace client
