#pragma once

#include <string>
#include <string_view>

namespace client::detail {

// The standard reason phrase of an HTTP status code ("Not Found" for 404),
// or "" for a code without one. Any thread.
std::string_view ReasonPhrase(long code);

// The status text of a reply from its status line as the header callback saw
// it ("HTTP/1.1 404 Not Found\r\n" gives "404 Not Found"). Without a reason
// phrase (HTTP/1.1 without one, HTTP/2) the standard phrase for the code is
// used; an unknown code without a phrase gives the code alone. Any thread.
std::string StatusText(std::string_view statusLine);

// The status code of a status line, or 0 when it has none.
long StatusCode(std::string_view statusLine);

}  // namespace client::detail
