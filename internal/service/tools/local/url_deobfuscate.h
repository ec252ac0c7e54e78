#pragma once

#include <string>
#include <string_view>

#include "wire/error.h"
#include "wire/object.h"

namespace service::tools {

// Restores a defanged URL (hxxp, [.], (dot), [:]), decodes HTML entities and
// percent escapes, splits it into its parts and follows URLs carried in its
// query parameters (redirect targets), up to a few levels. Any thread.
wire::Expected<wire::Map> UrlDeobfuscate(std::string_view input);

// Percent escapes decoded once; malformed escapes kept as they are.
std::string PercentDecode(std::string_view text);

// Named (&amp; &lt; &gt; &quot; &apos;) and numeric (&#65; &#x41;) entities
// decoded once; unknown or malformed ones kept; invalid code points as U+FFFD.
std::string EntityDecode(std::string_view text);

}  // namespace service::tools
