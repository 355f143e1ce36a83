// Comparing the words a trie file stores with those its list should give.
//
// The list's words are looked up one at a time as they are read and are
// not kept: each found marks its rank among the stored words in a bit set,
// and only the words not stored are kept (WordSet), to be counted once
// each. The stored words left unmarked are the extra ones. Only the counts
// and the first few differences of each kind are remembered, so a file
// that spells far more words than it has bytes is compared in the memory
// of the file, a bit a stored word and the words missing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "look/trie_file.h"

namespace triemill::look {

struct WordComparison {
  std::size_t expected = 0;          // distinct words the list gives
  std::size_t stored = 0;            // distinct words the file stores
  std::size_t missing_count = 0;     // expected, not stored
  std::size_t extra_count = 0;       // stored, not expected
  std::vector<std::string> missing;  // the first of the missing ones, sorted by bytes
  std::vector<std::string> extra;    // the first of the extra ones, sorted by bytes

  bool equal() const { return missing_count == 0 && extra_count == 0; }
};

// A set of words kept in one block of bytes: a word costs its bytes and 8
// more, not a string and a hash node each. Words are added in any order,
// repeats allowed; after sort_unique() they are in byte order, each once.
// Repeats are dropped on the way too, whenever the words have doubled
// since the last time and their offsets take more than the bytes of the
// list reserved for (or 8 MB), so a list that repeats itself without end
// needs no more than twice the memory of its distinct words.
//
// The sort is a radix sort on the words' bytes (the order of a trie walk
// in byte order), which drops repeats as it meets them: words that end at
// the same byte of the same bucket are equal.
class WordSet {
 public:
  // Makes room for words of `bytes` bytes in all, when the list's size
  // is known (its words take no more than it).
  void reserve(std::size_t bytes);

  // Requires word.size() < 256 (every word of a list is shorter).
  void add(std::string_view word);

  // Adds the words that compiling the list `text` stores (read with the
  // compiler's rules, format/word_reader.h), lower-cased. They are kept in
  // `text`'s own bytes, moved to its front as they are read, and room for
  // their offsets is made once from a count of the text's lines, so the
  // list costs its size and 8 bytes a word. Requires an empty set.
  void add_list(std::string text);

  // Sorts the words and drops repeats; after it, size() and operator[]
  // give the words in byte order until the next add().
  void sort_unique();

  std::size_t size() const { return words_.size(); }
  std::string_view operator[](std::size_t i) const { return view(words_[i]); }

 private:
  std::string_view view(std::uint64_t word) const {
    return std::string_view(bytes_).substr(word >> 8, word & 0xFF);
  }
  void add_word(std::uint64_t offset, std::size_t length);
  // sort_unique(), giving the bytes of the words left a block of their own
  // when `repack` and repeats left the old one larger than needed.
  void sort_unique(bool repack);

  std::string bytes_;
  std::vector<std::uint64_t> words_;  // offset in bytes_ << 8 | length
  std::size_t unique_ = 0;            // words_ left by the last sort_unique
  // Below this many words repeats are left until sort_unique().
  static constexpr std::size_t kFewWords = std::size_t{1} << 20;
  std::size_t few_words_ = kFewWords;
};

// The stored words of a checked trie file numbered in byte order (their
// ranks, from 0), without listing them: every record is given the number
// of words at and below it, so a lookup that also adds up the words of the
// letters it passes over along each chain knows how many stored words come
// before the word it finds. Costs 4 bytes a record of the file.
//
// Words looked up one after another share their walk as far as they share
// their first bytes, so a list in order (as most are) costs little more
// than one walk of each chain it uses.
class StoredRanks {
 public:
  // Requires `file` to outlive this.
  explicit StoredRanks(const TrieFile& file);

  // The stored words.
  std::uint64_t size() const { return words_; }

  // The rank of `word` (its bytes as they stand, not lower-cased), or -1
  // when it is not stored.
  std::int64_t rank(std::string_view word);

  // The stored word of rank `rank` (< size()).
  std::string word_at(std::uint64_t rank) const;

 private:
  // How far the last lookup got through one of its bytes: its chain and
  // the words before the chain's first.
  struct Level {
    std::uint32_t start;
    std::uint64_t before;
  };

  std::uint32_t words_below(std::uint32_t record);

  const TrieFile& file_;
  std::uint64_t words_ = 0;
  std::vector<std::uint32_t> below_;  // per record; kUnknown until counted
  std::string last_;                  // the bytes of the last lookup's levels
  std::vector<Level> levels_;         // levels_[p]: the chain of byte p of last_
};

// A set of ranks in [0, size), a bit each.
class RankSet {
 public:
  explicit RankSet(std::uint64_t size) : size_(size), bits_((size + 63) / 64, 0) {}

  void insert(std::uint64_t rank) { bits_[rank >> 6] |= std::uint64_t{1} << (rank & 63); }
  std::uint64_t count() const;
  // The first `most` ranks below size() not in the set, in order.
  std::vector<std::uint64_t> first_absent(std::size_t most) const;

 private:
  std::uint64_t size_;
  std::vector<std::uint64_t> bits_;
};

// The comparison of a file with a list whose words arrive one at a time
// (in any order, repeats allowed) and are not kept: each is looked up for
// its rank, marked in a set of the stored words' ranks; only the words
// not stored are kept, to count them once each and show the first. The
// extra words are the ranks left unmarked, spelled out at the end.
class WordTally {
 public:
  WordTally(const TrieFile& file, std::size_t shown);

  // A word the list gives, as compiling it stores it.
  void expected(std::string_view word) {
    const std::int64_t rank = ranks_.rank(word);
    if (rank >= 0) {
      found_.insert(static_cast<std::uint64_t>(rank));
    } else {
      missing_.add(word);
    }
  }

  // Makes room for missing words of `bytes` bytes in all, when the list's
  // size is known (its words take no more than it).
  void reserve(std::size_t bytes) { missing_.reserve(bytes); }

  WordComparison finish();

 private:
  StoredRanks ranks_;
  RankSet found_;
  WordSet missing_;
  std::size_t shown_;
};

}  // namespace triemill::look
