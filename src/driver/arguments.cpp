/*
 * Splits the command line at the base name and fills Arguments from both sides of the split. The
 * boundary depends on leading dashes alone, so a misspelt option still counts as an option and is
 * reported, not taken for the base. The options go through one table, which also answers the name
 * test behind the command hints, so a new row reaches both. A faulty option does not end the
 * reading: the first error is kept and the other fields are still filled.
 */
#include "driver/arguments.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace triemill {
namespace {

// One leading option: its name with the dashes, whether it takes a value
// after '=', and where it goes in Options.
struct OptionRow {
  std::string_view name;
  bool takes_value;
  // The value is a view into the argument, so a row that keeps it must copy it, as --encoding
  // does.
  void (*apply)(Options&, std::string_view value);
};

constexpr OptionRow kOptions[] = {
    {"--help", false, [](Options& o, std::string_view) { o.help = true; }},
    {"--version", false, [](Options& o, std::string_view) { o.version = true; }},
    {"--large", false, [](Options& o, std::string_view) { o.large = true; }},
    {"--encoding", true, [](Options& o, std::string_view v) { o.encoding = std::string(v); }},
    {"--skip-unencodable", false, [](Options& o, std::string_view) { o.skip_unencodable = true; }},
    {"--yes", false, [](Options& o, std::string_view) { o.yes = true; }},
    {"--quiet", false, [](Options& o, std::string_view) { o.quiet = true; }},
    {"--no-wait", false, [](Options& o, std::string_view) { o.no_wait = true; }},
    {"--share-tails", false, [](Options& o, std::string_view) { o.share_tails = true; }},
};

// Applies one option argument; returns what is wrong, nothing when it is
// fine.
std::optional<std::string> apply_option(const std::string& arg, Options& options) {
  const std::size_t equals = arg.find('=');
  // Without '=' the position is npos and substr takes the whole argument. The first '=' splits:
  // --encoding=a=b has the value a=b.
  const std::string_view name = std::string_view(arg).substr(0, equals);
  for (const OptionRow& row : kOptions) {
    if (row.name != name) continue;
    if (row.takes_value && equals == std::string::npos) {
      return "option '" + std::string(name) + "' needs a value: " + std::string(name) + "=VALUE";
    }
    if (!row.takes_value && equals != std::string::npos) {
      return "option '" + std::string(name) + "' takes no value";
    }
    row.apply(options, equals == std::string::npos ? std::string_view()
                                                   : std::string_view(arg).substr(equals + 1));
    return std::nullopt;
  }
  return "unknown option '" + arg + "'";
}

}  // namespace

std::int16_t parse_level(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Unsigned, so that too many digits wrap; signed overflow would be undefined.
  std::uint32_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
  }
  if (negative) value = 0u - value;
  // Reads 40000 as -25536 and 65536 as 0, which parse_arguments then treats as no level given.
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFFu));
}

bool looks_like_switch(const std::string& arg) {
  if (arg.size() >= 2 && arg[1] == 'o') return false;
  const std::size_t rest = arg.find_first_not_of("-/");
  if (rest == std::string::npos) return false;
  if (arg[rest] == 'o' || arg[rest] == 'O') return true;
  // A bare 0 is a plain level; -0 and /0 have rest at 1 and count as lookalikes.
  return rest > 0 && arg.substr(rest) == "0";
}

bool is_option_name(std::string_view name) {
  for (const OptionRow& row : kOptions) {
    if (row.name == name) return true;
  }
  return false;
}

std::size_t first_positional(const std::vector<std::string>& argv) {
  std::size_t first = 1;
  for (; first < argv.size() && argv[first].starts_with("--"); ++first) {
    if (argv[first] == "--") return first + 1;
  }
  // An empty argv leaves first at 1, past the end; the clamp makes it 0.
  return std::min(first, argv.size());
}

Arguments parse_arguments(const std::vector<std::string>& argv) {
  Arguments a;
  if (!argv.empty()) a.program = argv[0];
  a.argv = argv;
  const std::size_t first = first_positional(argv);
  // first lies behind a "--", so the loop has to stop there, or the "--" would be reported as an
  // unknown option.
  for (std::size_t i = 1; i < first && argv[i] != "--"; ++i) {
    if (std::optional<std::string> error = apply_option(argv[i], a.options)) {
      if (!a.error) a.error = std::move(error);
    }
  }
  if (!a.error && a.options.skip_unencodable && !a.options.encoding) {
    a.error = "option '--skip-unencodable' needs --encoding=NAME";
  }
  // The positional arguments, counted from the base name.
  const std::size_t n = argv.size() > first ? argv.size() - first : 0;
  auto at = [&](std::size_t k) -> const std::string& { return argv[first + k]; };
  if (n >= 2) a.verbosity = parse_level(at(1));
  // With -o 5 the sign is followed by no digit, so ARG2 gives 0 and the level 5 comes from ARG3.
  if (n >= 3 && a.verbosity == 0) a.verbosity = parse_level(at(2));
  if (n >= 1) a.base = at(0);
  if (n >= 2 && at(1).size() >= 2 && at(1)[1] == 'o') a.optimize = true;
  if (n >= 2 && looks_like_switch(at(1))) a.switch_lookalike = at(1);
  // Checked this late because optimize is known only once ARG2 has been read.
  if (!a.error && a.options.share_tails && !a.optimize) {
    a.error = "option '--share-tails' needs the compression switch -o after BASE";
  }
  return a;
}

}  // namespace triemill
