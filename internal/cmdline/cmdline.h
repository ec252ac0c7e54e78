#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace cmdline {

// One option a program reads: its long name ("--listen"), a short alias
// ("-h", or empty), the name of its value ("HOST:PORT"; empty for a switch,
// which takes none) and its help (lines separated by '\n').
struct Option {
  std::string name;
  std::string alias;
  std::string value;
  std::string help;
};

// Options shown together under a caption (empty: no caption line).
struct Group {
  std::string caption;
  std::vector<Option> options;
};

// A word of the command line as read, in order: an option (one of the
// groups' or not) with its value, or an operand (empty name). `position` is
// the 1-based index of its first word in the arguments.
struct Word {
  std::string name;                  // as given: "--listen", "-h"; "" for an operand
  std::optional<std::string> value;  // "--name=value", "--name value", or the operand
  bool known = false;                // one of the groups' options
  std::size_t position = 0;
};

// What stops the reading: an option that needs a value and has none, or a
// switch given one ("--flag=x").
struct Unreadable {
  std::string name;
  bool missingValue = false;
};

// Reads `args` (the program's arguments, without its name) against the
// options of `groups`: "--name value" and "--name=value" for an option with
// a value, "--" ends the options, names are never abbreviated, an option not
// in the groups is read as one (never its value), a repeated option is read
// each time. Any thread.
std::expected<std::vector<Word>, Unreadable> Read(std::span<const std::string> args,
                                                  std::span<const Group> groups);

// The help lines of the groups' options, each group under its caption (a
// blank line between groups): each option `indent` spaces in, its help at
// `column`; an option whose name and value reach it has its help on the
// lines below. Help lines are kept as written.
std::string Help(std::span<const Group> groups, std::size_t column = 24, std::size_t indent = 2);

}  // namespace cmdline
