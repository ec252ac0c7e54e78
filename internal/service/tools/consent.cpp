#include "service/tools/consent.h"

#include "protocol/words.h"
#include "service/tools/catalog_table.h"

namespace service::tools {

bool NeedsConsent(std::string_view id) {
  const ::catalog::Tool* t = CatalogEntry(id);
  return t && t->ConsentRequired;
}

std::vector<::catalog::Tool> CatalogShown(bool consentForAll) {
  std::vector<::catalog::Tool> tools = Catalog();
  if (consentForAll) return tools;
  for (::catalog::Tool& t : tools) {
    if (t.ConsentRequired) t.Availability = std::string(protocol::availability::kNeedsConsent);
  }
  return tools;
}

std::string WithoutConsent(std::string_view id) {
  return "tool \"" + std::string(id) +
         "\" sends traffic that the target's operator could take for an attack, so it runs "
         "only with consent: start the service with " +
         std::string(kConsentOption) + " to give it for all such tools, or send \"" +
         std::string(kConsentMember) + "\": true with the run (velmora run --consent)";
}

}  // namespace service::tools
