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
    default: return "";
  }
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
  if (a.sorted && a.command != LookCommand::kDump) return usage_error("--sorted goes with --dump");
  if (a.encoding && (a.command == LookCommand::kStats || a.command == LookCommand::kDot)) {
    return usage_error(std::string("--encoding does not go with ") + option_name(a.command));
  }
  if (a.prefix && a.command != LookCommand::kDot) return usage_error("--prefix goes with --dot");
  if (a.json && a.command != LookCommand::kStats && a.command != LookCommand::kCheck) {
    return usage_error("--json goes with --stats or --check");
  }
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
