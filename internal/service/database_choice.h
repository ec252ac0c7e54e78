#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace service {

// Where the reports are kept, as --database names it.
struct DatabaseChoice {
  enum class Kind { kMemory, kSqlite, kPostgres };
  Kind kind = Kind::kMemory;
  std::string target;  // the SQLite file, or the whole PostgreSQL URI (a secret)
};

// "memory", "sqlite:PATH" or a PostgreSQL URI ("postgresql://..." or
// "postgres://..."); nullopt for anything else, an empty PATH included.
// Any thread.
std::optional<DatabaseChoice> ParseDatabase(std::string_view text);

// The embedded default: "sqlite:" and $XDG_STATE_HOME/velmora/service.db, or
// $HOME/.local/state/velmora/service.db when XDG_STATE_HOME is unset or not
// an absolute path; nullopt when HOME is not one either. Any thread.
std::optional<std::string> DefaultDatabase(const char* stateHome, const char* home);

}  // namespace service
