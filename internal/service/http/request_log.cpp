#include "service/http/request_log.h"

#include <cstdio>

#include "text/control.h"
#include "wire/time.h"

namespace service::http {
namespace {

void appendLoggable(std::string& out, std::string_view s) { out += text::EscapeControls(s); }

}  // namespace

std::string LogLine(std::string_view method, std::string_view path, int status,
                    std::chrono::microseconds took) {
  std::string line = wire::Time::NowUTC().Format();
  line.push_back(' ');
  appendLoggable(line, method.empty() ? "-" : method);
  line.push_back(' ');
  appendLoggable(line, path.empty() ? "-" : path);
  char tail[64];
  const long long us = took.count();
  std::snprintf(tail, sizeof tail, " %d %lld.%03lldms\n", status, us / 1000, us % 1000);
  line.append(tail);
  return line;
}

}  // namespace service::http
