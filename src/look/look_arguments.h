// The trielook command line:
//   trielook [--] FILE.TRI [WORD...]     look words up (none: read stdin)
//   trielook --dump [--sorted] FILE.TRI  list the stored words
//   trielook --check [--json] FILE.TRI LIST  compare with a word list
//   trielook --stats [--json] FILE.TRI   measure the file
//   trielook --dot [--prefix=WORD] FILE.TRI  draw the file, or what lies
//                                           below the prefix WORD
//   trielook --unknown [--lines] [--suggest [--max N]] FILE.TRI [TEXT...]
//                                        the words of texts not held
//   trielook --suggest [--max N] FILE.TRI [WORD...]
//                                        stored words close to each word
//   trielook -a [--max N] FILE.TRI       the pipe protocol of spell checkers
//   trielook --help | --version
// --keyboard=qwerty|qwertz|azerty goes with --suggest: the layout whose
// neighbouring keys make a cheaper edit (qwerty unless said).
// --encoding=NAME (before the operands) goes with every command but
// --stats and --dot: the trie file's words are in NAME, the words typed and
// shown are UTF-8.
// Options stand before the operands: the first operand, or "--", ends
// them, so that words after FILE.TRI may begin with a dash.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace triemill::look {

enum class LookCommand {
  kLookup,
  kDump,
  kCheck,
  kStats,
  kDot,
  kUnknown,
  kSuggest,
  kPipe,
  kHelp,
  kVersion,
  kUsageError
};

struct LookArguments {
  LookCommand command = LookCommand::kLookup;
  bool sorted = false;                  // --sorted, with --dump
  std::optional<std::string> encoding;  // --encoding=NAME
  bool lines = false;                   // --lines, with --unknown: every occurrence
  bool suggest = false;                 // --suggest, alone or with --unknown
  std::size_t max_suggestions = 0;      // --max N, with --suggest; 0: the default
  std::vector<std::string> operands;    // FILE.TRI, then the words or LIST
  std::string error;                    // with kUsageError: what is wrong
  std::optional<std::string> prefix;    // --prefix=WORD, with --dot
  bool json = false;                    // --json, with --stats or --check
  std::optional<std::string> keyboard;  // --keyboard=NAME, with --suggest
};

// The largest N that --max takes.
inline constexpr std::size_t kMaxSuggestionsLimit = 100000;

// Interprets argv (program name first). --help and --version win as soon
// as they are met; any other fault gives kUsageError with a message.
LookArguments parse_look_arguments(const std::vector<std::string>& argv);

}  // namespace triemill::look
