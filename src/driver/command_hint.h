// Command lines for the hints on standard error: the command as the user
// typed it, with one or more fixes applied, printed so that it can be
// pasted into a shell.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace triemill {

// A command line taken apart the way the program reads it.
struct CommandLine {
  std::string program;                  // argv[0] as typed
  std::vector<std::string> options;     // the leading options, in order
  bool separator = false;               // a "--" ended the options
  std::vector<std::string> positional;  // BASE, ARG2, ARG3 and the rest
};

// `argv` (program name first) taken apart; "triemill" for an empty one.
CommandLine command_line_of(const std::vector<std::string>& argv);

// The positional arguments that are options of the program typed after
// BASE (they are read by position, not as options), in order.
std::vector<std::string> late_options(const CommandLine& command);

// Moves the late options to the end of the leading ones, in their order.
void move_late_options(CommandLine& command);

// Puts `option` in front of the leading options unless it is there.
void add_option(CommandLine& command, std::string_view option);

// Makes ARG2 switch compression on: "-o" is added after BASE, put before a
// non-zero level (which then stays the level) or put in place of an
// argument that gives no level (-O, 0, x). Nothing without a base.
void switch_compression_on(CommandLine& command);

// Makes the positional argument at `index` the base name; the ones before
// it move up one place.
void move_to_base(CommandLine& command, std::size_t index);

// `arg` as a shell word: as it is when it holds only letters, digits and
// _@%+=:,./- (and is not empty), otherwise in single quotes.
std::string shell_quote(std::string_view arg);

// The command line as one line without its line feed, every argument
// shell-quoted, with "--" before a base name that begins with "--".
std::string render(const CommandLine& command);

}  // namespace triemill
