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
//   there is none or the best costs more than widen_above() (a whole edit,
//   a little more for a long word), those at most kWideSearchBound (three
//   edits) away. A letter that shares its base letter with the word's (an
//   accent, a capital) is free in it, so a word that differs only in its
//   accents is near however many they are;
// - the cost, in which the usual slips of a typist cost less than a whole
//   edit (kEditCost), orders them; a word whose first letter has another
//   base letter than the word's costs kOtherFirstCost more.
// The walk goes down the trie's chains (laid out once per Suggester, one
// record after another), computing one row of each table per record from
// the rows of its parent and grandparent, and leaves a branch as soon as
// every entry of its search row is above the bound, or, once the list is
// full, every entry of its cost row is above the cost of the last word
// kept: no word below can then enter. Only the band of kLengthDrift around the diagonal
// is computed, both rows of a record at once, a byte an entry. Entries
// stop at 127, more than a near word can cost (at most a letter of the
// same base for each of its kLongestNearWord bytes, and three whole edits
// or six slips of a half), so no cost that counts is cut.
//
// Unless the code page has letters with accents, stored words that sound
// like the word (sound_keys.h) come too, however
// far their spelling: those of the same sound key (kSoundAlike) and, for a
// key of kNearSoundFrom classes or more, those whose key is the word's
// with a class left out (kNearSoundAlike), each at its cost on the whole
// table less a discount; a word found more than one way comes at its
// least cost. They are looked up in a SoundIndex of the stored words made
// the first time a word with a key is searched. A sound-alike of the same
// key costing at most kAlikeInsteadOfWidening spares the wider search.
//
// Near words come by cost; at the same cost a word whose cost is its
// edits (no discount) comes first, then a word with the same first
// letter as the word (same base letter), then one of a length
// nearer the word's, then the shorter, then by bytes. Then the words of
// the list that differ only in their accents are put, in the places they
// hold, in the order of a prior from the file's own letters
// (order_accents()).
//
// A Suggester keeps its tables and its list of the best words from one
// word to the next: after the first few words it allocates nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "look/edit_costs.h"
#include "look/sound_keys.h"
#include "look/trie_file.h"
#include "look/trie_shape.h"

namespace triemill::look {

// How far a near word may be in the search measure: two edits.
inline constexpr std::uint8_t kSearchBound = 4;
// How far when no word is within kSearchBound, or the best costs more
// than widen_above() (a word that far is seldom the one meant), for words
// of kWidenFrom letters or more: three edits.
inline constexpr std::uint8_t kWideSearchBound = 6;
inline constexpr std::size_t kWidenFrom = 5;
// Above what cost of the best near word a word of `length` letters is
// searched again at kWideSearchBound: a whole edit; for a word of
// kLongWord letters or more, which has more letters to slip on and whose
// wider search costs more, a whole edit and a slip.
inline constexpr std::size_t kLongWord = 10;
constexpr unsigned widen_above(std::size_t length) {
  return length >= kLongWord ? kEditCost + 4 : kEditCost;
}
// No wider search when the list holds a word of the same sound key as the
// word's (see kSoundAlike below) that costs at most this: two whole edits
// and a slip.
inline constexpr unsigned kAlikeInsteadOfWidening = 2 * kEditCost + 2;
// How much longer or shorter than the word a near word may be.
inline constexpr std::size_t kLengthDrift = 2;
// The longest word that can be near a stored one.
inline constexpr std::size_t kLongestNearWord = kMaxWordLength + kLengthDrift;
// What a near word whose first letter has another base letter than the
// word's costs on top of its edits: the first letter is seldom the one
// mistyped.
inline constexpr unsigned kOtherFirstCost = 1;
// On what terms the stored words that sound like the word come into the
// list, whatever the search found: at their cost on the whole table (not
// only the band) less `discount`, when that cost is at most `most_edits`
// and their length differs from the word's by at most `most_drift`.
struct SoundTerms {
  unsigned discount;
  unsigned most_edits;
  std::size_t most_drift;
};
// The words of the same sound key as the word's (sound_keys.h).
inline constexpr SoundTerms kSoundAlike = {2, 4 * kEditCost, 4};
// The words whose key is the word's with one class left out, for a word
// whose key has kNearSoundFrom classes or more.
inline constexpr std::size_t kNearSoundFrom = 5;
inline constexpr SoundTerms kNearSoundAlike = {0, 3 * kEditCost, 3};
// How many suggestions are given for a word unless --max says otherwise.
inline constexpr std::size_t kDefaultSuggestions = 8;

struct Suggestion {
  std::string word;  // as stored
  std::uint16_t cost = 0;
  bool sounds_alike = false;  // its cost is its edits less kSoundAlike's discount
};

// The rows of both measures for one length of prefixes, as bands (see
// suggestions.cpp).
struct alignas(16) SuggestionRows {
  std::uint64_t search;
  std::uint64_t cost;
};

// The costs of both measures laid out for one word, for Suggester's rows:
// what replacing the letters of the word and typing runs of its letters
// too many cost, by length of the prefixes (see suggestions.cpp).
class SuggestionCosts {
 public:
  // For prefixes up to `depth` long.
  void start(std::string_view word, const EditCosts& costs, std::size_t depth);
  // The rows of the first prefixes' length, nothing of the trie walked.
  SuggestionRows first() const { return first_; }
  // For each length of prefixes, what the letters of the word cost
  // replaced by `c`.
  const SuggestionRows* replaced_by(std::uint8_t c) {
    if ((filled_[c >> 6] >> (c & 63) & 1) == 0) fill_column(c);
    return columns_.data() + c * (depth_ + 1);
  }
  // The stored letter `c` after `before` left out, in every lane.
  const SuggestionRows& inserted(std::uint8_t c, std::uint8_t before) const {
    return costs_->same_base(c, before) ? doubled_ : inserts_[c];
  }
  // For each length of prefixes, runs of 1, 2 and 4 letters typed too many.
  const SuggestionRows* removes(std::uint32_t d) const { return removes_.data() + 3 * d; }

 private:
  // Fills the column of the letter `c` for this word.
  void fill_column(std::uint8_t c);
  // The costs of one measure by place in the word, 8 bytes from any place.
  void fill_removes(bool search, std::uint8_t* one, std::size_t size) const;

  const EditCosts* costs_ = nullptr;
  std::string_view word_;
  std::size_t depth_ = 0;
  SuggestionRows first_{};
  std::array<SuggestionRows, 256> inserts_{};  // by letter, after a letter of another base
  SuggestionRows doubled_{};                   // a letter after one of the same base
  std::vector<SuggestionRows> removes_;
  std::vector<SuggestionRows> columns_;  // depth_ + 1 a letter
  std::vector<std::uint8_t> scratch_;
  EditCosts::Letters filled_{};  // the letters whose column is filled for this word
};

// Whether `a` and `b` differ only in their accents: the same base letter
// everywhere, and some byte above ASCII where they differ.
bool accents_only(const EditCosts& costs, std::string_view a, std::string_view b);

class Suggester {
 public:
  explicit Suggester(const TrieFile& file, const EditCosts& costs = EditCosts());

  // The stored words near `word` (A-Z folded), likeliest first as above;
  // at most `max` of them. The result is valid until the next call.
  std::span<const Suggestion> suggest(std::string_view word, std::size_t max);

 private:
  void walk(std::uint32_t head, std::uint32_t depth);
  // Walks the chain of `head` but for the branch below its last record:
  // returns the head of that branch's chain when it is to be walked, or
  // kNoChain.
  static constexpr std::uint32_t kNoChain = 0xffffffff;
  std::uint32_t walk_chain(std::uint32_t head, std::uint32_t depth);
  // Offers the prefix of `length` letters, a word `edits` away (the cost
  // row's entry), for the list.
  void offer(std::uint32_t length, std::uint32_t edits);
  // Whether `candidate` begins with a letter of the same base as the word.
  bool starts_alike(std::string_view candidate) const;
  // Whether the candidate of `cost` (less a discount if `alike`)
  // comes before `s`.
  bool before(std::string_view candidate, std::uint32_t cost, bool alike,
              const Suggestion& s) const;
  // Cost rows with no entry at or below this are left: with the list full,
  // only a word at most as costly as its last can enter.
  std::uint32_t bound() const { return bound_; }
  // Puts the words of the list that differ from each other only in their
  // accents, in the places they hold, likeliest spelling first.
  void order_accents();
  // How likely the file makes the spelling of `w`: the sum over its
  // letters that have accented forms of log(1 + how often the stored words
  // have that letter between the same neighbours).
  double spelling_prior(std::string_view w);
  // Counts the stored words' letters that have accented forms, by their
  // neighbours, once.
  void count_letters();
  // Calls `f` with each stored word below `head`, the letters above it at
  // the start of `path` (words longer than `path` left out), but for the
  // branches left: `enter(depth, letter)` is asked first at each record
  // met, and a false leaves its branch.
  template <typename Enter, typename F>
  void each_stored_word(std::uint32_t head, std::size_t depth, std::string& path, Enter& enter,
                        F& f);
  // Puts the stored words that sound like the word in the list, on the
  // terms of kSoundAlike and kNearSoundAlike.
  void add_sound_alikes();
  // Puts the stored words of sound key `key` in the list on `terms`,
  // unless already there for less.
  void add_sounding(std::string_view key, const SoundTerms& terms);
  // Indexes the stored words by sound key, once.
  void index_sounds();
  // The cost of `stored` against the word on the whole table (no band),
  // or a value above `limit` when it is more.
  unsigned whole_cost(std::string_view stored, unsigned limit);
  // Offers `candidate` at `cost` (first letter counted; less
  // a discount if `alike`) for the list.
  void offer_word(std::string_view candidate, std::uint32_t cost, bool alike);

  // The file's chains laid out for the walk's many reads, each chain's
  // records one after the other, a word each: the letter in bits 0-7,
  // kEnd, kLast on the chain's last record, from bit kPlaceShift the place
  // of the chain below (0: none). Chains that share their tails in the file
  // share them here too: an entry of letter 0 says at which place its
  // chain goes on.
  static constexpr std::uint32_t kEnd = 1u << 8;
  static constexpr std::uint32_t kLast = 1u << 9;
  static constexpr unsigned kPlaceShift = 10;
  std::vector<std::uint32_t> chains_;
  const TrieFile& file_;
  const EditCosts costs_;
  // Whether words that sound alike are looked for: the sound keys are
  // English ones, for lists whose letters have no accents.
  const bool sounding_;
  std::string word_;                      // the word, folded
  std::vector<std::uint8_t> padded_;      // the same between bytes 0
  unsigned search_bound_ = kSearchBound;  // kSearchBound, or kWideSearchBound
  SuggestionCosts laid_out_;
  std::vector<SuggestionRows> rows_;  // entry d + 1: prefixes of length d against word_
  std::string prefix_;                // the letters on the path walked
  std::vector<Suggestion> best_;      // the first count_ are the best so far, in order
  std::size_t count_ = 0;
  std::size_t max_ = 0;
  std::uint32_t bound_ = 0;  // what bound() gives: the last word's cost, or no bound
  // By letter with its neighbours (before << 16 | letter << 8 | after, 0
  // at the ends): how many stored words have it; filled by count_letters().
  std::unordered_map<std::uint32_t, std::uint32_t> letter_counts_;
  bool counted_ = false;
  std::string counting_;  // the word being counted or indexed
  SoundIndex sounds_;     // filled by index_sounds()
  std::string sound_key_;
  std::string fewer_;  // sound_key_ with a class left out
  std::vector<unsigned> whole_rows_;
};

}  // namespace triemill::look
