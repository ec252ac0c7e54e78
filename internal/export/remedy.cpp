#include "export/remedy.h"

#include "wire/object.h"
#include "wire/reader.h"

namespace report_export {

std::string Remedy::ReferencesText() const {
  std::string out;
  for (const std::string& r : references) out.append(out.empty() ? "" : ", ").append(r);
  return out;
}

std::optional<Remedy> RemedyOf(const engine::types::Result& check) {
  if (check.Evidence.empty()) return std::nullopt;
  wire::Object evidence;
  if (!wire::ReadPayload(check.Evidence.bytes, evidence) || evidence.absent()) return std::nullopt;
  const wire::Map& m = *evidence.members;
  const auto text = m.find("remedy");
  if (text == m.end() || text->second.kind() != wire::Value::Kind::kText ||
      text->second.asText().empty()) {
    return std::nullopt;
  }
  Remedy r{text->second.asText(), {}};
  if (const auto refs = m.find("references");
      refs != m.end() && refs->second.kind() == wire::Value::Kind::kList) {
    for (const wire::Value& v : refs->second.asList()) {
      if (v.kind() == wire::Value::Kind::kText) r.references.push_back(v.asText());
    }
  }
  return r;
}

}  // namespace report_export
