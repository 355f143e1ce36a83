// An independent reader of trie files for tests: it knows only the record
// layout and how the editor spells a word along the file, nothing of how
// the compiler builds it.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>

namespace triemill::testing {

// True when `word` (lower-cased A-Z, other bytes as they are) can be spelled
// along the trie file `file`: walk the chain from record 0, pass through
// jump records, take the record with the letter, and at the last letter
// require the word-end flag; otherwise descend to the next record.
bool trie_contains(std::string_view file, std::string_view word);

// Every word the trie file spells, found by a walk bounded by the number of
// records. Sets `ok` to false when the walk meets a malformed file.
std::set<std::string> trie_words(std::string_view file, bool* ok = nullptr);

// The same walk, handing each word to `visit` (in walk order, each word
// once) without collecting them. False when the walk meets a malformed
// file; it stops there.
bool for_each_trie_word(std::string_view file, const std::function<void(std::string_view)>& visit);

}  // namespace triemill::testing
