#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/types/result.h"

namespace report_export {

// How to fix a check's finding, as the service puts it in the evidence:
// "remedy" (a text) and "references" (texts such as "RFC 7208 3.2").
struct Remedy {
  std::string text;
  std::vector<std::string> references;

  // "RFC 7208 3.2, RFC 7208 4.5", or empty.
  std::string ReferencesText() const;
};

// The remedy of `check`, when its evidence is a JSON object with a
// non-empty "remedy" text; references that are not texts are left out.
// Never fails; any thread.
std::optional<Remedy> RemedyOf(const engine::types::Result& check);

}  // namespace report_export
