// trielook's spell-checking commands: --unknown (the words of texts that a
// trie file does not hold, with --suggest each with its suggestions) and
// --suggest (the stored words close to a word). They print to `out`, say
// on `err` which texts could not be read or converted and which words
// could not be converted, and return trielook's exit code. The trie file
// is loaded and checked already.
//
// Without --encoding a text is read in pieces and split as they arrive;
// with it, a text is read whole and converted to the trie's code page
// before it is split. Every word printed, of a text or of the trie, goes
// through one function (print_word in the .cpp), which converts it back
// to UTF-8 with --encoding.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "common/console.h"
#include "look/edit_costs.h"
#include "look/look_arguments.h"
#include "look/trie_file.h"
#include "look/unknown_words.h"
#include "look/word_encoding.h"

namespace triemill::look {

// The costs of the edits that order the suggestions of --suggest and -a:
// the code page's letters with `encoding` (--encoding), the layout of
// --keyboard.
EditCosts suggestion_costs(const LookArguments& args, const WordEncoding* encoding);

// How many suggestions a word gets: --max, else kDefaultSuggestions.
std::size_t suggestion_count(const LookArguments& args);

// The name --unknown --lines gives standard input in its positions.
inline constexpr const char* kStandardInputName = "<stdin>";

// trielook --unknown: `texts` are file names, "-" for standard input
// (`input_fd`), which is also read when there are none. Exit code 0 when
// every word is held, 1 when some are not, 2 when a text could not be read
// (the others are still scanned). With `encoding` (--encoding) each text
// is UTF-8: it is read whole and converted to the trie's code page before
// it is scanned (one that cannot be converted is reported with its line,
// as a text that cannot be read), and the words are printed in UTF-8.
// `doing` (when not null) is told which text is being read, for the
// message when memory runs out. `memory` bounds what is kept to print
// each unknown word once (unknown_words.h); when the first table is full,
// a line on `err` says so (without --lines, where it changes the output).
int run_unknown(const TrieFile& file, const LookArguments& args,
                const std::vector<std::string>& texts, Console& out, Console& err, int input_fd,
                WordEncoding* encoding = nullptr, std::string* doing = nullptr,
                const UnknownMemory& memory = {});

// trielook --suggest on `words` from the command line. Exit code 0 when
// every word is held, 1 otherwise. With `encoding` the words are UTF-8,
// converted before they are looked up (one that cannot be converted is
// not held, said on `err`), and the suggestions are printed in UTF-8.
int run_suggest(const TrieFile& file, const LookArguments& args,
                const std::vector<std::string>& words, Console& out, Console& err,
                WordEncoding* encoding = nullptr);

// trielook --suggest on the words of `input_fd`, one a line, read as the
// words to look up are (input_words.h), each answered as soon as its line
// is read. A line too long to be near any stored
// word is printed as it comes, not kept, and gets no suggestion. Exit
// code 0, 1 as run_suggest, 2 when the input cannot be read. `encoding`
// as for run_suggest.
int run_suggest_input(const TrieFile& file, const LookArguments& args, Console& out, Console& err,
                      int input_fd, WordEncoding* encoding = nullptr);

}  // namespace triemill::look
