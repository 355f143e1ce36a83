// Suggestions: the stored words close to a word, found by a bounded
// edit-distance walk of the trie itself.
//
// The distance is the optimal-string-alignment distance between the word
// with A-Z folded and a stored word: an insertion, a deletion, a
// substitution or an exchange of two neighbouring bytes counts as one edit,
// and no byte is edited again after an exchange. The walk goes down the
// trie as a lookup does (jump records passed through), computing one row
// of the distance table per record from the rows of its parent and
// grandparent, and leaves a branch as soon as every entry of its row is
// above the bound: no word below can come closer. Only the band of the
// table within the bound of the diagonal is computed, so a record costs a
// handful of steps whatever the word's length.
//
// A Suggester keeps its tables and its list of the best words from one
// word to the next: after the first few words it allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "look/trie_file.h"
#include "look/trie_shape.h"

namespace triemill::look {

// The largest distance of a suggestion.
inline constexpr std::uint8_t kSuggestionDistance = 2;
// The longest word that can be within kSuggestionDistance of a stored one.
inline constexpr std::size_t kLongestNearWord = kMaxWordLength + kSuggestionDistance;
// How many suggestions are given for a word unless --max says otherwise.
inline constexpr std::size_t kDefaultSuggestions = 8;

struct Suggestion {
  std::string word;  // as stored
  std::uint8_t distance = 0;
};

class Suggester {
 public:
  explicit Suggester(const TrieFile& file) : file_(file) {}

  // The stored words within kSuggestionDistance of `word` (A-Z folded),
  // ordered by distance, then by their bytes; at most `max` of them. The
  // result is valid until the next call.
  std::span<const Suggestion> suggest(std::string_view word, std::size_t max);

 private:
  std::uint8_t* row(std::uint32_t depth) { return rows_.data() + depth * (word_.size() + 1); }
  void walk(std::uint32_t head, std::uint32_t depth);
  void offer(std::uint32_t length, std::uint8_t distance);
  // Rows with no entry at or below this are left.
  std::uint8_t bound() const;

  const TrieFile& file_;
  std::string word_;                // the word, folded
  std::vector<std::uint8_t> rows_;  // row d: prefixes of length d against word_
  std::string prefix_;              // the letters on the path walked
  std::vector<Suggestion> best_;    // the first count_ are the best so far, in order
  std::size_t count_ = 0;
  std::size_t max_ = 0;
};

}  // namespace triemill::look
