#include "look/look_arguments.h"

#include <string_view>

namespace triemill::look {
namespace {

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

const char* option_name(LookCommand c) {
  switch (c) {
    case LookCommand::kDump: return "--dump";
    case LookCommand::kCheck: return "--check";
    case LookCommand::kStats: return "--stats";
    case LookCommand::kDot: return "--dot";
    case LookCommand::kUnknown: return "--unknown";
    case LookCommand::kSuggest: return "--suggest";
    default: return "";
  }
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

}  // namespace

LookArguments parse_look_arguments(const std::vector<std::string>& argv) {
  LookArguments a;
  bool options_done = false;
  for (std::size_t k = 1; k < argv.size(); ++k) {
    const std::string& arg = argv[k];
    if (options_done || arg.size() < 2 || arg[0] != '-') {
      options_done = true;
      a.operands.push_back(arg);
      continue;
    }
    LookCommand command = LookCommand::kLookup;
    if (arg == "--") {
      options_done = true;
      continue;
    } else if (arg == "--help" || arg == "-h") {
      return only(LookCommand::kHelp);
    } else if (arg == "--version") {
      return only(LookCommand::kVersion);
    } else if (arg == "--sorted") {
      a.sorted = true;
      continue;
    } else if (arg.starts_with("--encoding=")) {
      a.encoding = arg.substr(std::string_view("--encoding=").size());
      continue;
    } else if (arg == "--encoding") {
      return usage_error("--encoding needs a value: --encoding=NAME");
    } else if (arg.starts_with("--prefix=")) {
      a.prefix = arg.substr(9);
      if (a.prefix->empty()) return usage_error("--prefix needs a word: --prefix=WORD");
      continue;
    } else if (arg == "--json") {
      a.json = true;
      continue;
    } else if (arg == "--lines") {
      a.lines = true;
      continue;
    } else if (arg == "--suggest") {
      a.suggest = true;
      continue;
    } else if (arg == "--max" || arg.starts_with("--max=")) {
      std::string_view value;
      if (arg == "--max") {
        if (k + 1 < argv.size()) value = argv[++k];
      } else {
        value = std::string_view(arg).substr(6);
      }
      if (!read_count(value, a.max_suggestions)) {
        return usage_error("--max takes a number from 1 to " +
                           std::to_string(kMaxSuggestionsLimit));
      }
      continue;
    } else if (arg == "--unknown") {
      command = LookCommand::kUnknown;
    } else if (arg == "--dump") {
      command = LookCommand::kDump;
    } else if (arg == "--check") {
      command = LookCommand::kCheck;
    } else if (arg == "--stats") {
      command = LookCommand::kStats;
    } else if (arg == "--dot") {
      command = LookCommand::kDot;
    } else {
      return usage_error("unknown option '" + arg + "'");
    }
    if (a.command != LookCommand::kLookup && a.command != command) {
      return usage_error(std::string(option_name(a.command)) + " and " + option_name(command) +
                         " cannot be combined");
    }
    a.command = command;
  }
  if (a.suggest) {
    if (a.command == LookCommand::kLookup) {
      a.command = LookCommand::kSuggest;
    } else if (a.command != LookCommand::kUnknown) {
      return usage_error(std::string(option_name(a.command)) + " and --suggest cannot be combined");
    }
  }
  if (a.sorted && a.command != LookCommand::kDump) return usage_error("--sorted goes with --dump");
  if (a.encoding && (a.command == LookCommand::kStats || a.command == LookCommand::kDot)) {
    return usage_error(std::string("--encoding does not go with ") + option_name(a.command));
  }
  if (a.prefix && a.command != LookCommand::kDot) return usage_error("--prefix goes with --dot");
  if (a.json && a.command != LookCommand::kStats && a.command != LookCommand::kCheck) {
    return usage_error("--json goes with --stats or --check");
  }
  if (a.lines && a.command != LookCommand::kUnknown) return usage_error("--lines goes with --unknown");
  if (a.max_suggestions != 0 && !a.suggest) return usage_error("--max goes with --suggest");
  if (a.operands.empty()) return usage_error("no trie file given");
  const std::size_t n = a.operands.size();
  switch (a.command) {
    case LookCommand::kCheck:
      if (n != 2) return usage_error("--check takes a trie file and a word list");
      break;
    case LookCommand::kDump:
    case LookCommand::kStats:
    case LookCommand::kDot:
      if (n != 1) return usage_error(std::string(option_name(a.command)) + " takes one trie file");
      break;
    default:
      break;
  }
  return a;
}

}  // namespace triemill::look
