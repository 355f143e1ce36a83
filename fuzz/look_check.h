// The property the trielook fuzz target checks: on any trie file every
// command either refuses the file (exit 2, one line on standard error,
// nothing on standard output) or answers as a check written without the
// program's reader works it out: --dump and the check's own walk agree,
// every word dumped is found by a lookup, --dump --sorted is --dump sorted,
// --stats counts what the file holds, --check is the comparison of the
// dumped words with the list's, --unknown names the text's words that are
// not held, --suggest equals a brute-force search of the dumped words,
// and --dot --prefix draws exactly the prefixes some word begins with.
#pragma once

#include <string>
#include <string_view>

namespace triemill::fuzz {

// `input`: byte 0 chooses the file (bit 0: the first part is a word list,
// compiled in memory, with -o when bit 1 is set, and with one byte changed
// when bit 2 is; otherwise the first part is the trie file's bytes; bit 3
// draws a prefix of a stored word rather than one of the words given),
// byte 1 gives --max (1 to 12) and the byte changed, the rest is the trie
// file (or its list), the list for --check (the first part's list when
// empty) and the words to look up and the text of --unknown, separated by
// the bytes FE FF. The files are written in a scratch directory of the
// check's own. "" when all holds, otherwise the first fault.
std::string check_look(std::string_view input);

}  // namespace triemill::fuzz
