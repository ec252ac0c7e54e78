#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "wire/error.h"

namespace service::store {

// A value bound to a statement's parameter: NULL, a 64-bit integer or a text
// (which must outlive the call that binds it).
using Value = std::variant<std::nullptr_t, std::int64_t, std::string_view>;

// One row of a result: each column's text, nullopt for NULL.
using Row = std::vector<std::optional<std::string>>;

struct Result {
  std::vector<Row> rows;
  std::int64_t changes = 0;  // rows inserted, updated or deleted
};

// A statement of this program, written once for both databases: $1, $2, ...
// stand for its parameters and a few words in braces for what the dialects
// spell differently (see Render). Outside input only ever reaches a
// statement as a bound parameter, never as text.
struct Statement {
  std::string_view name;  // unique among the statements: the prepared statement's name
  std::string_view text;
};

// What the two databases spell differently.
struct Dialect {
  std::string_view kind;        // "sqlite" or "postgresql", as health names it
  std::string_view nowMs;       // an expression: the database's clock in ms since 1970
  std::string_view skipLocked;  // after a SELECT that claims a row ("" where one writer at a time)
  std::string_view forUpdate;   // after a SELECT that locks the row it reads
  bool questionMarks = false;   // parameters written ?1, ?2 instead of $1, $2
};

// `text` for `dialect`: {now}, {skip_locked} and {for_update} as the dialect
// spells them; {queued}, {running}, {unfinished} and {finished} as SQL
// literals of the report statuses of protocol::report_status (one status,
// or a parenthesised list); $N as ?N where the dialect wants it. Any thread.
std::string Render(std::string_view text, const Dialect& dialect);

// Whether a transaction's commit must reach the disk before it returns
// (a report acknowledged to its client), or may lag a little (progress that
// a crash would only make run again).
enum class Durability { kDurable, kRelaxed };

// One statement of a batch with its parameters (texts that outlive the
// batch).
struct Call {
  const Statement* statement;
  std::vector<Value> params;
};

// One connection to a database; used by one thread at a time.
class Connection {
 public:
  virtual ~Connection() = default;
  // Runs `statement`, prepared once per connection, with `params` bound in
  // order. Fails with the database's message.
  virtual wire::Expected<Result> Run(const Statement& statement, std::span<const Value> params) = 0;
  // Runs fixed text of this program that takes no parameters: transaction
  // control and the migrations' DDL (several statements allowed).
  virtual wire::Expected<void> Execute(std::string_view fixedText) = 0;
  virtual wire::Expected<void> Begin(Durability durability) = 0;
  virtual wire::Expected<void> Commit() = 0;
  virtual void Rollback() = 0;
  // False once the connection is broken; its pool then drops it.
  virtual bool Healthy() const = 0;

  wire::Expected<Result> Run(const Statement& statement, std::initializer_list<Value> params) {
    return Run(statement, std::span<const Value>(params.begin(), params.size()));
  }
};

// A transaction that rolls back unless committed.
class Transaction {
 public:
  explicit Transaction(Connection& c) : c_(c) {}
  ~Transaction() {
    if (open_) c_.Rollback();
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  wire::Expected<void> Begin(Durability durability) {
    auto begun = c_.Begin(durability);
    open_ = begun.has_value();
    return begun;
  }
  wire::Expected<void> Commit() {
    open_ = false;
    return c_.Commit();
  }

 private:
  Connection& c_;
  bool open_ = false;
};

// Column `i` of `row` as an integer; 0 for NULL or a text that is not one.
std::int64_t Integer(const Row& row, std::size_t i);
// Column `i` of `row` as a text; "" for NULL.
const std::string& Text(const Row& row, std::size_t i);

// `texts` as one PostgreSQL text[] parameter: {"a","b"}, each element quoted.
std::string TextArray(std::span<const std::string_view> texts);

}  // namespace service::store
