#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace service::http {

// What the service looks at of a request whose head has arrived, free of
// any HTTP library. Header values are as sent, without the white space
// after the colon; the Authorization value keeps any trailing white space,
// since the token must match it exactly. A list field sent in several lines
// (Content-Encoding) holds them all, joined by ", ".
struct Request {
  std::string method;
  std::string target;  // as sent
  std::string path;    // the target's path, percent escapes decoded, no query
  std::string query;   // the target's query as sent, without the "?"
  int version = 11;    // 10 for HTTP/1.0, 11 for HTTP/1.1
  std::string host;    // the Host header, or the authority of an absolute target
  std::size_t hostCount = 0;
  std::optional<std::string> origin;
  std::optional<std::string> contentType;
  std::optional<std::string> contentEncoding;
  std::optional<std::string> authorization;
  std::size_t authorizationCount = 0;
};

}  // namespace service::http
