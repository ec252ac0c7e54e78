#include "settings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>

#include "protocol/environment.h"
#include "system.h"

namespace cli {

namespace {

std::optional<std::string> firstSet(std::span<const std::string_view> names) {
  for (const std::string_view name : names) {
    const char* value = std::getenv(std::string(name).c_str());
    if (value != nullptr && *value != '\0') return std::string(value);
  }
  return std::nullopt;
}

// A token is short; a file past this is not a token file (and /dev/zero
// must not be read forever).
constexpr std::size_t kMaxTokenFile = 64 * 1024;

wire::Expected<std::string> tooLong(const std::string& path) {
  return wire::Fail(wire::ErrorKind::kLimit, "--token-file " + path + ": longer than " +
                                                 std::to_string(kMaxTokenFile) + " bytes");
}

wire::Expected<std::string> readFile(const std::string& path) {
  if (path == "-") {
    // Typed at a terminal: one line, not shown on the screen.
    if (sys::IsTerminal(sys::Stream::kIn))
      return sys::ReadLineWithoutEcho("velmora: bearer token: ");
    std::string text;
    char buffer[4096];
    while (std::cin.read(buffer, sizeof buffer) || std::cin.gcount() > 0) {
      text.append(buffer, static_cast<std::size_t>(std::cin.gcount()));
      if (text.size() > kMaxTokenFile) return tooLong(path);
    }
    if (std::cin.bad())
      return wire::Fail(wire::ErrorKind::kInvalidInput, "--token-file -: read error");
    return text;
  }
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    return wire::Fail(wire::ErrorKind::kInvalidInput,
                      "--token-file " + path + ": " + std::strerror(errno));
  }
  std::string text;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    text.append(buffer, n);
    if (text.size() > kMaxTokenFile) {
      std::fclose(file);
      return tooLong(path);
    }
  }
  const bool failed = std::ferror(file) != 0;
  const int error = errno;
  std::fclose(file);
  if (failed) {
    return wire::Fail(wire::ErrorKind::kInvalidInput,
                      "--token-file " + path + ": " + std::strerror(error));
  }
  return text;
}

}  // namespace

std::string ResolveEndpoint(const std::optional<std::string>& given) {
  if (given) return *given;
  return firstSet(protocol::environment::kEndpointVariables)
      .value_or(std::string(protocol::environment::kDefaultEndpoint));
}

wire::Expected<std::string> ResolveToken(const std::optional<std::string>& tokenFile) {
  if (!tokenFile) return firstSet(protocol::environment::kTokenVariables).value_or(std::string());
  auto text = readFile(*tokenFile);
  if (!text) return text;
  // A file's last line ends in a line break that the token does not hold.
  while (!text->empty() && (text->back() == '\n' || text->back() == '\r')) text->pop_back();
  return text;
}

}  // namespace cli
