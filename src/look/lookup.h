// Looking a word up in a checked trie file, as the editor's spell checker
// does it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "look/trie_file.h"

namespace triemill::look {

// True when `word` is stored in `file`. Each byte is lower-cased (A-Z
// only) and looked for along the current chain, starting with the root
// chain at record 0: jump records are passed through, a record with the
// byte ends the search of the chain, and a chain that ends first means the
// word is not stored. At the last byte the record found must have
// WORD_END; before it, the record's next level (the record after it) is
// the next chain, and a record with NO_CHILD means the word is not stored.
// The empty word is never stored.
bool contains_word(const TrieFile& file, std::string_view word);

// The record of the last byte of `prefix`, found as contains_word walks,
// whether or not a word ends there; nothing when no stored word begins
// with `prefix` or it is empty.
std::optional<std::uint32_t> find_prefix(const TrieFile& file, std::string_view prefix);

}  // namespace triemill::look
