// Listing the words of a checked trie file.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "look/trie_file.h"

namespace triemill::look {

// Calls `visit` with every word `file` stores, once each, in the order of
// a depth-first walk in chain order: a record's own word, then the words
// below it, then those of its alternatives. Jumps are followed, so a
// shared chain's words appear under every record that shares it.
void for_each_word(const TrieFile& file, const std::function<void(std::string_view)>& visit);

// Every word `file` stores, in the order of for_each_word, or sorted by
// bytes when `sorted`.
std::vector<std::string> file_words(const TrieFile& file, bool sorted);

}  // namespace triemill::look
