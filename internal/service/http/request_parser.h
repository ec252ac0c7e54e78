#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "service/config.h"
#include "service/http/beast_base.h"
#include "service/http/request.h"

namespace service::http {

// The value without its leading and trailing blanks, in lower case.
std::string lowerTrimmed(std::string_view s);

// A list field sent in several lines is one list, in their order: each line
// counts, not only the last.
void appendListValue(std::optional<std::string>& field, std::string_view value);

// Reads a request into Request and a body, keeping only the fields the
// service looks at, so a head of many fields costs no memory beyond its
// bytes. Counts field lines (head and chunked trailer) against the limit.
class RequestParser final : public bhttp::basic_parser<true> {
 public:
  explicit RequestParser(const HttpLimits& limits) : maxLines_(limits.maxHeaderLines) {
    // The head's byte limit is checked before the parser sees it; a trailer
    // gets the same room.
    header_limit(static_cast<std::uint32_t>(limits.maxHeaderBytes + 4));
    body_limit(limits.maxBodyBytes);
  }

  Request request;
  std::string body;
  std::optional<std::string> transferEncoding;
  bool expectContinue = false;
  bool tooManyLines = false;

 private:
  void on_request_impl(bhttp::verb, beast::string_view method, beast::string_view target,
                       int version, error_code& ec) override {
    request.method.assign(method.data(), method.size());
    request.target.assign(target.data(), target.size());
    request.version = version;
    ec = {};
  }
  void on_response_impl(int, beast::string_view, int, error_code& ec) override {
    ec = bhttp::error::bad_version;
  }
  void on_field_impl(bhttp::field f, beast::string_view, beast::string_view v,
                     error_code& ec) override {
    ec = {};
    if (++lines_ > maxLines_) {
      tooManyLines = true;
      ec = bhttp::error::header_limit;
      return;
    }
    const std::string_view value(v.data(), v.size());
    switch (f) {
      case bhttp::field::host:
        ++request.hostCount;
        request.host = value;
        break;
      case bhttp::field::origin:
        request.origin = std::string(value);
        break;
      case bhttp::field::content_type:
        request.contentType = std::string(value);
        break;
      case bhttp::field::content_encoding:
        appendListValue(request.contentEncoding, value);
        break;
      case bhttp::field::authorization:
        ++request.authorizationCount;
        break;
      case bhttp::field::transfer_encoding:
        appendListValue(transferEncoding, value);
        break;
      case bhttp::field::expect:
        expectContinue = lowerTrimmed(value) == "100-continue";
        break;
      default:
        break;
    }
  }
  void on_header_impl(error_code& ec) override { ec = {}; }
  void on_body_init_impl(const boost::optional<std::uint64_t>& length, error_code& ec) override {
    // The parser has checked the length against the body limit.
    if (length) body.reserve(static_cast<std::size_t>(*length));
    ec = {};
  }
  std::size_t on_body_impl(beast::string_view s, error_code& ec) override {
    body.append(s.data(), s.size());
    ec = {};
    return s.size();
  }
  void on_chunk_header_impl(std::uint64_t, beast::string_view, error_code& ec) override { ec = {}; }
  std::size_t on_chunk_body_impl(std::uint64_t, beast::string_view s, error_code& ec) override {
    body.append(s.data(), s.size());
    ec = {};
    return s.size();
  }
  void on_finish_impl(error_code& ec) override { ec = {}; }

  const std::size_t maxLines_;
  std::size_t lines_ = 1;  // the request line
};

}  // namespace service::http
