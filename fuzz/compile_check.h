// The property the fuzz target checks on any word list: compiling it, with
// and without compression, in-process and through the whole run with real
// files, gives a well-formed trie file that spells exactly the words the
// reading rules store (and no other), or the right failure.
#pragma once

#include <set>
#include <string>
#include <string_view>

namespace triemill::fuzz {

// Compiles `text` in every way described above and checks the results.
// Returns "" when all holds, otherwise a description of the first fault.
// Uses a scratch directory of its own for the runs with files.
std::string check_compile(std::string_view text);

// Checks a trie file on its own: whole records, links inside the file, a
// child chain right after its record, jump records only as a chain head
// leading to an ordinary record, every record reachable from the root, no
// letter twice along a chain, and exactly the words `expected` spelled
// (lower-cased). "" when all holds.
std::string check_trie_file(std::string_view file, const std::set<std::string>& expected);

}  // namespace triemill::fuzz
