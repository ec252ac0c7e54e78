#pragma once

#include <string_view>

namespace service::auth {

// Whether an "Authorization" header value grants access: always when `token`
// is empty, otherwise only for the scheme "Bearer" in any letter case, one
// space and exactly `token`. The comparison takes
// the same time wherever the texts differ. Any thread.
bool Authorized(std::string_view header, std::string_view token);

}  // namespace service::auth
