#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace service::http {

// One line of the request log: "TIME METHOD PATH STATUS DURATIONms\n".
// Control characters of the method and path (a decoded %0A, say) are
// written as \xHH, so a request cannot forge a line of the log; neither the
// query nor any header (the token) is written. Any thread.
std::string LogLine(std::string_view method, std::string_view path, int status,
                    std::chrono::microseconds took);

}  // namespace service::http
