// Looking a word up in a checked trie file, as the editor's spell checker
// does it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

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

// The same lookup for many words: the walks of the first two chains of a
// word, the longest ones (the root chain and the chains below it hold most
// of the letters), are replaced by a table made once, so a lookup walks
// only the chains from the third byte on. Answers exactly as
// contains_word; allocates nothing after it is made.
class WordLookup {
 public:
  // Requires `file` to outlive the lookup.
  explicit WordLookup(const TrieFile& file);

  bool contains(std::string_view word) const;

 private:
  // Record number + 1 of the record that ends a one- or two-byte path (by
  // its lower-cased bytes), 0 when there is none.
  std::uint32_t first_[256] = {};
  std::vector<std::uint32_t> second_;  // 256 x 256, first byte major
  const TrieFile& file_;
};

}  // namespace triemill::look
