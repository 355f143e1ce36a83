#include "look/look_arguments.h"

#include <optional>
#include <string_view>

#include "look/edit_costs.h"

namespace triemill::look {
namespace {

// What is wrong with the command line, for a usage error; nothing when
// all is well.
using Problem = std::optional<std::string>;

LookArguments usage_error(std::string message) {
  LookArguments a;
  a.command = LookCommand::kUsageError;
  a.error = std::move(message);
  return a;
}

// The arguments of a command that takes nothing else.
LookArguments only(LookCommand command) {
  LookArguments a;
  a.command = command;
  return a;
}

// The options that name a command.
struct CommandOption {
  LookCommand command;
  const char* name;
};
constexpr CommandOption kCommandOptions[] = {
    {LookCommand::kUnknown, "--unknown"}, {LookCommand::kDump, "--dump"},
    {LookCommand::kCheck, "--check"},     {LookCommand::kStats, "--stats"},
    {LookCommand::kDot, "--dot"},         {LookCommand::kPipe, "-a"},
};

// The command an option names, or nothing for an option of another kind.
std::optional<LookCommand> command_option(std::string_view arg) {
  for (const CommandOption& o : kCommandOptions) {
    if (arg == o.name) return o.command;
  }
  return std::nullopt;
}

// The option that asks for the command `c`, for messages.
const char* option_name(LookCommand c) {
  if (c == LookCommand::kSuggest) return "--suggest";
  for (const CommandOption& o : kCommandOptions) {
    if (o.command == c) return o.name;
  }
  return "";
}

// Reads the N of --max: digits only, from 1 to kMaxSuggestionsLimit.
bool read_count(std::string_view text, std::size_t& count) {
  if (text.empty() || text.size() > 6) return false;
  count = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    count = count * 10 + static_cast<std::size_t>(c - '0');
  }
  return count >= 1 && count <= kMaxSuggestionsLimit;
}

// Takes `command` for `a`: no other command may be named.
Problem set_command(LookArguments& a, LookCommand command) {
  if (a.command != LookCommand::kLookup && a.command != command) {
    return std::string(option_name(a.command)) + " and " + option_name(command) +
           " cannot be combined";
  }
  a.command = command;
  return std::nullopt;
}

// Reads an option that sets a value of `a` rather than its command;
// --max takes the argument after it (argv[k + 1]) when it has no '='.
Problem read_setting(const std::vector<std::string>& argv, std::size_t& k, LookArguments& a) {
  const std::string& arg = argv[k];
  if (arg == "--sorted") {
    a.sorted = true;
  } else if (arg.starts_with("--encoding=")) {
    a.encoding = arg.substr(std::string_view("--encoding=").size());
  } else if (arg == "--encoding") {
    return "--encoding needs a value: --encoding=NAME";
  } else if (arg.starts_with("--prefix=")) {
    a.prefix = arg.substr(9);
    if (a.prefix->empty()) return "--prefix needs a word: --prefix=WORD";
  } else if (arg.starts_with("--keyboard=")) {
    a.keyboard = arg.substr(11);
    if (!keyboard_named(*a.keyboard)) return "--keyboard takes qwerty, qwertz or azerty";
  } else if (arg == "--json") {
    a.json = true;
  } else if (arg == "--lines") {
    a.lines = true;
  } else if (arg == "--suggest") {
    a.suggest = true;
  } else if (arg == "--max" || arg.starts_with("--max=")) {
    std::string_view value;
    if (arg == "--max") {
      if (k + 1 < argv.size()) value = argv[++k];
    } else {
      value = std::string_view(arg).substr(6);
    }
    if (!read_count(value, a.max_suggestions)) {
      return "--max takes a number from 1 to " + std::to_string(kMaxSuggestionsLimit);
    }
  } else {
    return "unknown option '" + arg + "'";
  }
  return std::nullopt;
}

// Reads the options and the operands in their order into `a`. The first
// operand, or "--", ends the options. --help and --version leave `a` as
// they alone say, whatever came before them.
Problem read_command_line(const std::vector<std::string>& argv, LookArguments& a) {
  bool options_done = false;
  for (std::size_t k = 1; k < argv.size(); ++k) {
    const std::string& arg = argv[k];
    if (options_done || arg.size() < 2 || arg[0] != '-') {
      options_done = true;
      a.operands.push_back(arg);
    } else if (arg == "--") {
      options_done = true;
    } else if (arg == "--help" || arg == "-h") {
      a = only(LookCommand::kHelp);
      return std::nullopt;
    } else if (arg == "--version") {
      a = only(LookCommand::kVersion);
      return std::nullopt;
    } else if (const std::optional<LookCommand> command = command_option(arg)) {
      if (Problem p = set_command(a, *command)) return p;
    } else if (Problem p = read_setting(argv, k, a)) {
      return p;
    }
  }
  return std::nullopt;
}

// --suggest alone is a command of its own; with --unknown it adds the
// suggestions; with any other command it is refused.
Problem settle_suggest(LookArguments& a) {
  if (!a.suggest) return std::nullopt;
  if (a.command == LookCommand::kLookup) {
    a.command = LookCommand::kSuggest;
  } else if (a.command != LookCommand::kUnknown) {
    return std::string(option_name(a.command)) + " and --suggest cannot be combined";
  }
  return std::nullopt;
}

// The options that go with some commands only.
Problem check_options_fit(const LookArguments& a) {
  if (a.sorted && a.command != LookCommand::kDump) return "--sorted goes with --dump";
  if (a.encoding && a.command == LookCommand::kStats) {
    return std::string("--encoding does not go with ") + option_name(a.command);
  }
  if (a.prefix && a.command != LookCommand::kDot && a.command != LookCommand::kDump) {
    return "--prefix goes with --dot or --dump";
  }
  if (a.json && a.command != LookCommand::kStats && a.command != LookCommand::kCheck) {
    return "--json goes with --stats or --check";
  }
  if (a.lines && a.command != LookCommand::kUnknown) return "--lines goes with --unknown";
  if (a.max_suggestions != 0 && !a.suggest && a.command != LookCommand::kPipe) {
    return "--max goes with --suggest";
  }
  if (a.keyboard && !a.suggest && a.command != LookCommand::kPipe) {
    return "--keyboard goes with --suggest or -a";
  }
  return std::nullopt;
}

// The trie file first; --check takes a list after it, the commands that
// only look at the file nothing more.
Problem check_operands(const LookArguments& a) {
  if (a.operands.empty()) return "no trie file given";
  const std::size_t n = a.operands.size();
  switch (a.command) {
    case LookCommand::kCheck:
      if (n != 2) return "--check takes a trie file and a word list";
      break;
    case LookCommand::kDump:
    case LookCommand::kStats:
    case LookCommand::kDot:
    case LookCommand::kPipe:
      if (n != 1) return std::string(option_name(a.command)) + " takes one trie file";
      break;
    default:
      break;
  }
  return std::nullopt;
}

}  // namespace

LookArguments parse_look_arguments(const std::vector<std::string>& argv) {
  LookArguments a;
  if (Problem p = read_command_line(argv, a)) return usage_error(std::move(*p));
  if (a.command == LookCommand::kHelp || a.command == LookCommand::kVersion) return a;
  if (Problem p = settle_suggest(a)) return usage_error(std::move(*p));
  if (Problem p = check_options_fit(a)) return usage_error(std::move(*p));
  if (Problem p = check_operands(a)) return usage_error(std::move(*p));
  return a;
}

}  // namespace triemill::look
