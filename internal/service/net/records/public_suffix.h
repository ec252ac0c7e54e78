#pragma once

#include <string>
#include <string_view>

#include "wire/error.h"

namespace service::net::records {

// Where the Public Suffix List is read from when none is given: Debian's
// publicsuffix package.
inline constexpr const char* kDefaultPublicSuffixList =
    "/usr/share/publicsuffix/public_suffix_list.dat";

// The organizational domain of `domain` (RFC 7489 3.2): the public suffix
// the list at `listPath` gives for it plus one label ("mail.example.co.uk"
// -> "example.co.uk"); `domain` itself when it is that name; empty when
// `domain` is a public suffix. Names are lower-case A-labels without a final
// dot. The list is read once per path (libpsl) and kept. Fails when the list
// cannot be read. Any thread.
wire::Expected<std::string> OrganizationalDomain(std::string_view domain,
                                                 const std::string& listPath);

}  // namespace service::net::records
