#include "cmdline/cmdline.h"

#include <algorithm>
#include <boost/program_options.hpp>

namespace cmdline {
namespace {

namespace po = boost::program_options;

// "--name" and "-n" as Boost spells them: "name,n".
std::string spelled(const Option& o) {
  std::string out = o.name.substr(o.name.starts_with("--") ? 2 : 1);
  if (!o.alias.empty()) out.append(",").append(o.alias.substr(1));
  return out;
}

po::options_description describe(const Group& group) {
  po::options_description d;
  for (const Option& o : group.options) {
    if (o.value.empty()) {
      d.add_options()(spelled(o).c_str(),
                      po::value<std::vector<std::string>>()->zero_tokens()->value_name(""),
                      o.help.c_str());
    } else {
      d.add_options()(spelled(o).c_str(),
                      po::value<std::vector<std::string>>()->value_name(o.value), o.help.c_str());
    }
  }
  return d;
}

// Long options as words of their own or with "=", short ones with the value
// in the next word; no abbreviation, no grouping of short options.
constexpr int kStyle =
    po::command_line_style::allow_long | po::command_line_style::long_allow_adjacent |
    po::command_line_style::long_allow_next | po::command_line_style::allow_short |
    po::command_line_style::allow_dash_for_short | po::command_line_style::short_allow_next;

}  // namespace

std::expected<std::vector<Word>, Unreadable> Read(std::span<const std::string> args,
                                                  std::span<const Group> groups) {
  po::options_description all;
  for (const Group& g : groups) all.add(describe(g));
  // "--name=" is an empty value, which Boost would refuse.
  std::vector<std::string> words(args.begin(), args.end());
  std::vector<std::string> expanded;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (w == "--") {
      expanded.insert(expanded.end(), words.begin() + static_cast<std::ptrdiff_t>(i), words.end());
      break;
    }
    if (w.starts_with("--") && w.size() > 3 && w.back() == '=' && w.find('=') == w.size() - 1) {
      expanded.push_back(w.substr(0, w.size() - 1));
      expanded.emplace_back();
    } else {
      expanded.push_back(w);
    }
  }
  po::parsed_options parsed(&all);
  try {
    parsed =
        po::command_line_parser(expanded).options(all).style(kStyle).allow_unregistered().run();
  } catch (const po::invalid_command_line_syntax& e) {
    return std::unexpected(
        Unreadable{e.get_option_name(), e.kind() == po::invalid_syntax::missing_parameter});
  } catch (const po::error_with_option_name& e) {
    return std::unexpected(Unreadable{e.get_option_name(), false});
  }
  std::vector<Word> out;
  std::size_t cursor = 0;  // into `args`, to tell each word's position
  for (const po::option& o : parsed.options) {
    const std::string first = o.original_tokens.empty() ? std::string() : o.original_tokens[0];
    // Past a "--" that Boost took for itself.
    while (cursor < args.size() && args[cursor] != first && args[cursor] == "--") ++cursor;
    Word w;
    w.position = cursor + 1;
    // "--name=" is one word here, two for Boost.
    cursor += cursor < args.size() && args[cursor] == first
                  ? std::max<std::size_t>(1, o.original_tokens.size())
                  : 1;
    if (o.position_key >= 0) {
      w.value = o.value.empty() ? std::string() : o.value.front();
    } else if (o.unregistered) {
      // Only the name: the value of an unknown option may be a secret.
      w.name = first.substr(0, first.find('='));
    } else {
      w.known = true;
      w.name = "--" + o.string_key;
      if (!o.value.empty()) w.value = o.value.front();
    }
    out.push_back(std::move(w));
  }
  return out;
}

std::string Help(std::span<const Group> groups, std::size_t column, std::size_t indent) {
  std::string out;
  const std::string blank(column, ' ');
  for (const Group& g : groups) {
    if (!out.empty()) out.push_back('\n');
    if (!g.caption.empty()) out.append(g.caption).push_back('\n');
    for (const Option& o : g.options) {
      std::string head =
          std::string(indent, ' ') + (o.alias.empty() ? "" : o.alias + ", ") + o.name;
      if (!o.value.empty()) head.append(" ").append(o.value);
      // A long head stands on a line of its own, the help below it.
      if (head.size() + 2 > column) {
        out.append(head).push_back('\n');
        head = blank;
      }
      head.resize(column, ' ');
      out.append(head);
      for (const char ch : o.help) {
        out.push_back(ch);
        if (ch == '\n') out.append(blank);
      }
      out.push_back('\n');
    }
  }
  return out;
}

}  // namespace cmdline
