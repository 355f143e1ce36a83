// Suggestions: the stored words close to a word, found by a bounded
// edit-distance walk of the trie itself, likeliest first.
//
// Two measures of the distance between the word with A-Z folded and a
// stored word are kept, both optimal-string-alignment distances (an
// insertion, a deletion, a replacement, an exchange of two neighbouring
// bytes; no byte edited again after an exchange), each with its own costs
// from EditCosts (edit_costs.h):
// - the search measure, in half edits, says which words are near: those
//   at most kSearchBound (two edits) away whose length differs from the
//   word's by at most kLengthDrift; for a word of 5 letters or more, when
//   there is none or the best costs more than a whole edit and a slip,
//   those at most kWideSearchBound (three edits) away. A letter that shares its base letter
//   with the word's (an accent, a capital) is free in it, so a word that
//   differs only in its accents is near however many they are;
// - the cost, in which the usual slips of a typist cost less than a whole
//   edit (kEditCost), orders them.
// The walk goes down the trie as a lookup does (jump records passed
// through), computing one row of each table per record from the rows of
// its parent and grandparent, and leaves a branch as soon as every entry of
// its search row is above the bound, or, once the list is full, every
// entry of its cost row is above the cost of the last word kept: no word
// below can then enter. Only the band of kLengthDrift around the diagonal
// is computed.
//
// Near words come by cost; at the same cost a word with the same first
// letter as the word (same base letter) comes first, then one of a length
// nearer the word's, then the shorter, then by bytes.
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

#include "look/edit_costs.h"
#include "look/trie_file.h"
#include "look/trie_shape.h"

namespace triemill::look {

// How far a near word may be in the search measure: two edits.
inline constexpr std::uint8_t kSearchBound = 4;
// How far when no word is within kSearchBound, or the best costs more
// than kWidenAbove (a whole edit and a slip: a word that far is seldom the
// one meant), for words of kWidenFrom letters or more: three edits.
inline constexpr std::uint8_t kWideSearchBound = 6;
inline constexpr unsigned kWidenAbove = kEditCost + 4;
inline constexpr std::size_t kWidenFrom = 5;
// How much longer or shorter than the word a near word may be.
inline constexpr std::size_t kLengthDrift = 2;
// The longest word that can be near a stored one.
inline constexpr std::size_t kLongestNearWord = kMaxWordLength + kLengthDrift;
// How many suggestions are given for a word unless --max says otherwise.
inline constexpr std::size_t kDefaultSuggestions = 8;

struct Suggestion {
  std::string word;  // as stored
  std::uint16_t cost = 0;
};

class Suggester {
 public:
  explicit Suggester(const TrieFile& file, const EditCosts& costs = EditCosts())
      : file_(file), costs_(costs) {}

  // The stored words near `word` (A-Z folded), likeliest first as above;
  // at most `max` of them. The result is valid until the next call.
  std::span<const Suggestion> suggest(std::string_view word, std::size_t max);

 private:
  std::uint8_t* row(std::uint32_t depth) { return rows_.data() + depth * (word_.size() + 1); }
  std::uint8_t* cost_row(std::uint32_t depth) {
    return cost_rows_.data() + depth * (word_.size() + 1);
  }
  void walk(std::uint32_t head, std::uint32_t depth);
  void offer(std::uint32_t length, std::uint32_t cost);
  // Whether the candidate of `cost` comes before `s`.
  bool before(std::string_view candidate, std::uint32_t cost, const Suggestion& s) const;
  // Cost rows with no entry at or below this are left.
  std::uint32_t bound() const;

  const TrieFile& file_;
  const EditCosts costs_;
  std::string word_;                      // the word, folded
  unsigned search_bound_ = kSearchBound;  // kSearchBound, or kWideSearchBound
  std::vector<std::uint8_t> rows_;        // row d: prefixes of length d against word_
  std::vector<std::uint8_t> cost_rows_;   // the same in costs
  std::string prefix_;                    // the letters on the path walked
  std::vector<Suggestion> best_;          // the first count_ are the best so far, in order
  std::size_t count_ = 0;
  std::size_t max_ = 0;
};

}  // namespace triemill::look
