// The command line: BASE [ARG2 [ARG3]].
//
// ARG2 switches compression on when its second character is a lower-case
// 'o' (the first is not looked at: -o, /o and xo all do, -O does not). ARG2
// is also read as a decimal level; ARG3 is read as the level only when ARG2
// gave 0. Further arguments are ignored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace triemill {

struct Arguments {
  std::string program;              // the name the program was invoked by
  std::optional<std::string> base;  // the dictionary base name, as typed
  bool optimize = false;
  std::int16_t verbosity = 0;
};

// Reads a level as C's atoi does (leading white space, one sign, digits up
// to the first non-digit, none giving 0) with 32-bit wrap-around, keeping
// only the low 16 bits of the result.
std::int16_t parse_level(const std::string& text);

// Interprets argv (program name first).
Arguments parse_arguments(const std::vector<std::string>& argv);

}  // namespace triemill
