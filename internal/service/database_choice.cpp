#include "service/database_choice.h"

namespace service {
namespace {

constexpr std::string_view kMemory = "memory";
constexpr std::string_view kSqlite = "sqlite:";
constexpr std::string_view kPostgresSchemes[] = {"postgresql://", "postgres://"};

}  // namespace

std::optional<DatabaseChoice> ParseDatabase(std::string_view text) {
  using Kind = DatabaseChoice::Kind;
  if (text == kMemory) return DatabaseChoice{Kind::kMemory, ""};
  if (text.starts_with(kSqlite)) {
    if (text.size() == kSqlite.size()) return std::nullopt;
    return DatabaseChoice{Kind::kSqlite, std::string(text.substr(kSqlite.size()))};
  }
  for (const std::string_view scheme : kPostgresSchemes) {
    if (text.starts_with(scheme)) return DatabaseChoice{Kind::kPostgres, std::string(text)};
  }
  return std::nullopt;
}

std::optional<std::string> DefaultDatabase(const char* stateHome, const char* home) {
  std::string dir;
  if (stateHome && stateHome[0] == '/') {
    dir = stateHome;
  } else if (home && home[0] == '/') {
    dir = std::string(home) + "/.local/state";
  } else {
    return std::nullopt;
  }
  return std::string(kSqlite) + dir + "/velmora/service.db";
}

}  // namespace service
