// Listing the words of a checked trie file.
//
// Both walks go depth first and keep only the path they are on (at most
// kMaxWordLength levels), so they need no memory that grows with the
// words a file spells: a file of a few hundred bytes whose chains share
// one another can spell millions.
#pragma once

#include <cstdint>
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

// The same words in byte order (unsigned bytes, a word before the words it
// begins): the walk takes the letters of each chain in byte order.
void for_each_word_sorted(const TrieFile& file, const std::function<void(std::string_view)>& visit);

// for_each_word_sorted when `sorted`, else for_each_word.
void for_each_word(const TrieFile& file, bool sorted,
                   const std::function<void(std::string_view)>& visit);

// The stored words that begin with `prefix`, the bytes of the path to the
// record `record` (from find_prefix): `prefix` itself when a word ends
// there, then the words below it, in the order of for_each_word, or of
// for_each_word_sorted when `sorted`.
void for_each_word_below(const TrieFile& file, std::uint32_t record, std::string prefix,
                         bool sorted, const std::function<void(std::string_view)>& visit);

// Every word `file` stores, in the order of for_each_word, or of
// for_each_word_sorted when `sorted`.
std::vector<std::string> file_words(const TrieFile& file, bool sorted);

}  // namespace triemill::look
