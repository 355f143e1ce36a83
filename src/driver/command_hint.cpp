/*
 * Takes an argv apart, edits the parts in place and joins them into one line for the shell. The
 * split uses the parser's own first_positional, so each argument keeps the role the program gave
 * it. Late options have to be moved before compression is switched on: in BASE --large the option
 * stands at ARG2, gives no level and would be overwritten by -o.
 */
#include "driver/command_hint.h"

#include <algorithm>

#include "driver/arguments.h"

namespace triemill {
namespace {

// True when `arg` is one of the program's options ("--large",
// "--encoding=CP850"), whatever its value.
bool is_option(const std::string& arg) {
  if (!arg.starts_with("--")) return false;
  return is_option_name(std::string_view(arg).substr(0, arg.find('=')));
}

// The same test by which parse_arguments sets optimize; the two have to agree, or a hint would
// show a command that does not compress.
bool switches_compression_on(const std::string& arg) { return arg.size() >= 2 && arg[1] == 'o'; }

}  // namespace

CommandLine command_line_of(const std::vector<std::string>& argv) {
  CommandLine command;
  command.program = argv.empty() ? "triemill" : argv[0];
  const std::size_t first = first_positional(argv);
  for (std::size_t i = 1; i < first; ++i) {
    if (argv[i] == "--") {
      command.separator = true;
    } else {
      command.options.push_back(argv[i]);
    }
  }
  command.positional.assign(argv.begin() + static_cast<std::ptrdiff_t>(first), argv.end());
  return command;
}

std::vector<std::string> late_options(const CommandLine& command) {
  std::vector<std::string> late;
  // Starts behind the base, which stays the base even when it is spelled like an option.
  for (std::size_t i = 1; i < command.positional.size(); ++i) {
    if (is_option(command.positional[i])) late.push_back(command.positional[i]);
  }
  return late;
}

void move_late_options(CommandLine& command) {
  if (command.positional.empty()) return;
  const auto late = std::stable_partition(command.positional.begin() + 1, command.positional.end(),
                                          [](const std::string& arg) { return !is_option(arg); });
  command.options.insert(command.options.end(), late, command.positional.end());
  command.positional.erase(late, command.positional.end());
}

void add_option(CommandLine& command, std::string_view option) {
  if (std::find(command.options.begin(), command.options.end(), option) != command.options.end()) {
    return;
  }
  command.options.insert(command.options.begin(), std::string(option));
}

void switch_compression_on(CommandLine& command) {
  std::vector<std::string>& p = command.positional;
  if (p.empty()) return;
  if (p.size() == 1) {
    p.push_back("-o");
  } else if (switches_compression_on(p[1])) {
    // already on
  } else if (parse_level(p[1]) != 0) {
    // BASE 5 becomes BASE -o 5: -o reads as 0, so the parser takes the level from ARG3.
    p.insert(p.begin() + 1, "-o");
  } else {
    p[1] = "-o";
  }
}

void move_to_base(CommandLine& command, std::size_t index) {
  std::vector<std::string>& p = command.positional;
  if (index >= p.size()) return;
  // Index 2 turns A B C into C A B.
  std::rotate(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(index),
              p.begin() + static_cast<std::ptrdiff_t>(index) + 1);
}

std::string shell_quote(std::string_view arg) {
  // An empty argument needs quotes, or the shell would drop it.
  const bool plain = !arg.empty() && std::all_of(arg.begin(), arg.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::string_view("_@%+=:,./-").find(c) != std::string_view::npos;
  });
  if (plain) return std::string(arg);
  std::string quoted = "'";
  for (char c : arg) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so the quoting is closed, an escaped quote
      // written and the quoting reopened: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted.push_back(c);
    }
  }
  quoted.push_back('\'');
  return quoted;
}

std::string render(const CommandLine& command) {
  std::string line = shell_quote(command.program);
  auto append = [&line](std::string_view arg) {
    line.push_back(' ');
    line += shell_quote(arg);
  };
  for (const std::string& option : command.options) append(option);
  // Without the "--" a base such as --x would be read as an option when the line is pasted.
  if (command.separator ||
      (!command.positional.empty() && command.positional[0].starts_with("--"))) {
    append("--");
  }
  for (const std::string& arg : command.positional) append(arg);
  return line;
}

}  // namespace triemill
