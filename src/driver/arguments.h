// The command line: [OPTION...] [--] BASE [ARG2 [ARG3]].
//
// Options are the leading arguments that begin with "--", up to the first
// argument that does not or up to a bare "--", which ends them and is
// taken away. An option is a word ("--large") or a word with a value
// ("--encoding=CP850"). The arguments after the options are read by
// position:
//
// ARG2 switches compression on when its second character is a lower-case
// 'o' (the first is not looked at: -o, /o and xo all do, -O does not). ARG2
// is also read as a decimal level; ARG3 is read as the level only when ARG2
// gave 0. Further arguments are ignored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace triemill {

// What the leading options ask for.
struct Options {
  bool help = false;     // --help: print the summary, touch no file
  bool version = false;  // --version: print the version, touch no file
  bool large = false;    // --large: the large-dictionary mode
  // --encoding=NAME: BASE.DIC is UTF-8, converted to NAME before reading
  std::optional<std::string> encoding;
  // --skip-unencodable (only with --encoding): the words holding a
  // character the encoding lacks are left out, and listed on standard error
  bool skip_unencodable = false;
  bool yes = false;      // --yes: every question answered y, no input read
  bool quiet = false;    // --quiet: no progress lines
  bool no_wait = false;  // --no-wait: stop at once when another run holds the base
  // --share-tails (only with -o): chains share their tails, not only whole
  // sub-tries
  bool share_tails = false;
};

struct Arguments {
  std::string program;  // the name the program was invoked by
  // The command line as typed, program name first: the hints on standard
  // error show it back with their fix applied.
  std::vector<std::string> argv;
  Options options;
  std::optional<std::string> base;  // the dictionary base name, as typed
  bool optimize = false;
  std::int16_t verbosity = 0;
  // ARG2 when it looks like a compression switch but does not switch
  // compression on (-O, /O, o, --o, -0...); empty otherwise.
  std::string switch_lookalike;
  // Set when the options cannot be read: what is wrong, as one line
  // without its line feed ("unknown option '--x'").
  std::optional<std::string> error;
};

// Reads a level as C's atoi does (leading white space, one sign, digits up
// to the first non-digit, none giving 0) with 32-bit wrap-around, keeping
// only the low 16 bits of the result.
std::int16_t parse_level(const std::string& text);

// True when `arg`, given as ARG2, looks meant as the compression switch
// without being one: after any leading '-' and '/' it begins with o or O,
// or it is 0 behind at least one of them; and its second character is not
// a lower-case o.
bool looks_like_switch(const std::string& arg);

// True when `name` (with its dashes, without any "=VALUE") is one of the
// leading options: "--large", "--encoding".
bool is_option_name(std::string_view name);

// The index in argv (program name first) of the first positional
// argument, the base name: after the leading options and the "--" that
// ends them. argv.size() when there is none.
std::size_t first_positional(const std::vector<std::string>& argv);

// Interprets argv (program name first).
Arguments parse_arguments(const std::vector<std::string>& argv);

}  // namespace triemill
