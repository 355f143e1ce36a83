#include "driver/arguments.h"

namespace triemill {

std::int16_t parse_level(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  std::uint32_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
  }
  if (negative) value = 0u - value;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFFu));
}

Arguments parse_arguments(const std::vector<std::string>& argv) {
  Arguments a;
  if (!argv.empty()) a.program = argv[0];
  if (argv.size() >= 3) a.verbosity = parse_level(argv[2]);
  if (argv.size() >= 4 && a.verbosity == 0) a.verbosity = parse_level(argv[3]);
  if (argv.size() >= 2) a.base = argv[1];
  if (argv.size() >= 3 && argv[2].size() >= 2 && argv[2][1] == 'o') a.optimize = true;
  return a;
}

}  // namespace triemill
