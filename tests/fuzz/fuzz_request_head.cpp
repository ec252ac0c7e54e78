// The checks a request head passes before the HTTP parser's fields are
// trusted: where the head ends, what the lint lets through, and the gate.
// Whatever the lint passes, the parser must see the same Authorization
// lines the lint read (the token is compared with the lint's raw value),
// and the gate must answer every head with one of its refusals or none.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "service/config.h"
#include "service/http/beast.h"
#include "service/http/exchange.h"
#include "service/http/gate.h"
#include "service/http/head_lint.h"
#include "service/http/request.h"
#include "text/ascii_case.h"

namespace {

namespace bhttp = boost::beast::http;

service::Config gateConfig() {
  service::Config c;
  c.token = "s3cret";
  c.allowHosts = {"velmora.internal"};
  return c;
}

const service::http::Gate& gate() {
  static const service::http::Gate kGate(gateConfig());
  return kGate;
}

std::string_view trimmedEnd(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

void checkHeadEnd(std::string_view bytes, std::size_t end) {
  FUZZ_CHECK(end <= bytes.size());
  if (end == 0) return;
  FUZZ_CHECK(end >= 2 && bytes[end - 1] == '\n');
  FUZZ_CHECK(bytes[end - 2] == '\n' ||
             (end >= 3 && bytes[end - 2] == '\r' && bytes[end - 3] == '\n'));
  // The first such end: the bytes before its last LF hold none.
  FUZZ_CHECK(service::http::FindHeadEnd(bytes.substr(0, end - 1)) == 0);
}

// The head as the parser reads it, compared with the lint's reading, then
// put through the gate.
void checkParsed(std::string_view head, const service::http::HeadLint& lint) {
  bhttp::request_parser<bhttp::empty_body> p;
  p.header_limit(static_cast<std::uint32_t>(head.size() + 4));
  p.body_limit(boost::none);  // a body is not read here, only the head
  p.eager(false);
  boost::system::error_code ec;
  p.put(boost::asio::const_buffer(head.data(), head.size()), ec);
  if (ec || !p.is_header_done()) return;
  const auto& m = p.get();

  service::http::Request r;
  r.method = std::string(m.method_string());
  r.target = std::string(m.target());
  r.version = m.version();
  for (const auto& f : m) {
    const std::string_view v(f.value().data(), f.value().size());
    // The lint lets no line end or control character into a value.
    for (const char ch : v) {
      const auto c = static_cast<unsigned char>(ch);
      FUZZ_CHECK(c >= 0x20 || c == '\t');
      FUZZ_CHECK(c != 0x7F);
    }
    switch (f.name()) {
      case bhttp::field::host:
        ++r.hostCount;
        r.host = v;
        break;
      case bhttp::field::origin:
        r.origin = std::string(v);
        break;
      case bhttp::field::content_type:
        r.contentType = std::string(v);
        break;
      case bhttp::field::content_encoding:
        r.contentEncoding = std::string(v);
        break;
      case bhttp::field::authorization:
        if (r.authorizationCount++ == 0) {
          // The parser drops trailing white space; the lint keeps it.
          FUZZ_CHECK(lint.authorization.has_value());
          FUZZ_CHECK(trimmedEnd(*lint.authorization) == v);
        }
        break;
      default:
        break;
    }
  }
  FUZZ_CHECK(lint.authorization.has_value() == (r.authorizationCount > 0));
  r.authorization = lint.authorization;

  if (const auto target = service::http::ParseTarget(r.target)) {
    r.path = target->path;
    if (target->authority) r.host = *target->authority;
  }
  static const std::set<int> kRefusals{400, 401, 403, 415, 421};
  if (const auto refused = gate().Check(r)) {
    FUZZ_CHECK(kRefusals.contains(refused->status));
    FUZZ_CHECK(refused->body.starts_with("{\"error\":"));
  }
  FUZZ_CHECK(gate().OwnHost(r.host) == gate().OwnHost(text::AsciiUpper(r.host)));
  (void)service::http::FindRoute(r.method, r.path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t end = service::http::FindHeadEnd(bytes);
  checkHeadEnd(bytes, end);
  if (end == 0) return 0;
  const std::string_view head = bytes.substr(0, end);
  const service::http::HeadLint lint = service::http::LintHead(head);
  if (!lint.error) checkParsed(head, lint);
  return 0;
}
