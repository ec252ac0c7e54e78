#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "catalog/tool.h"
#include "service/tools/net_names.h"

namespace service::tools {

// A tool whose traffic the target's operator could take for an attack (a
// scan of many ports, a zone transfer attempt, a recursion probe of
// somebody else's server) runs only with consent: given for all of them by
// the operator who starts the service with kConsentOption, or for one run
// by a request that carries "consent": true. Lookups, pings, traceroutes,
// one connection and a mail server's greeting are ordinary diagnostics.
// The catalog's consent_required flag marks the tools that need it.
inline constexpr std::string_view kConsentOption = "--allow-intrusive-tools";
inline constexpr std::string_view kConsentMember = "consent";

// Whether the catalog marks tool `id` as needing consent.
bool NeedsConsent(std::string_view id);

// The catalog as the service lists it: without consent for all, a tool that
// needs it is listed with the availability "needs-consent", which the
// desktop shows on its card and does not launch.
std::vector<::catalog::Tool> CatalogShown(bool consentForAll);

// The 403 sentence for a run of `id` without consent.
std::string WithoutConsent(std::string_view id);

}  // namespace service::tools
