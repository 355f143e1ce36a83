// The unknown-word scan: which words of a text a trie file does not hold.
//
// It takes the runs of text_words.h. A run without an apostrophe is one
// word. A run with apostrophes is one word when the file holds it whole
// ("don't", "don’t" with U+2019 looked up as "don't"); otherwise each piece
// between apostrophes is a word of its own, so a word reported never holds
// an apostrophe.
// Words of one byte are skipped, since the compiler never stores them. A
// word is held when WordLookup finds it (A-Z folded, as contains_word).
//
// Every word that is not held is reported, with its position and whether
// it is the first occurrence: words equal after folding A-Z are the same
// word. Held words cost one walk of the records and no allocation; only
// the first occurrence of an unknown word is copied.
//
// Telling repeats takes memory for every distinct unknown word, and a text
// may hold more of them than fit, so that memory is bounded (UnknownMemory):
//   - the first distinct unknown words are kept for the whole scan, until
//     their table is full; each gets a number, in the order of their first
//     appearance (0, 1, ...), across all the texts scanned;
//   - every later one is kept in a second, smaller table of the words met
//     recently, which is emptied whenever it is full. Such a word has no
//     number, and it is a first occurrence again when it comes back after
//     the table was emptied.
// A word too long for a table (megabytes of letters without a break) is
// kept in none and is a first occurrence each time.
//
// A converted text (encoded_text.h) may hold kForeignLetter for characters
// its code page lacks: a word with one is never held, and two such words
// are the same word only when those characters are the same too. So no unknown word is
// ever missed, and with fewer distinct unknown words
// than the first table holds (hundreds of thousands) each is reported
// first exactly once; beyond that a word may be reported first again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "look/encoded_text.h"
#include "look/lookup.h"
#include "look/text_words.h"
#include "look/trie_file.h"

namespace triemill::look {

// The number of an unknown word met after the first table was full.
inline constexpr std::size_t kUncounted = std::numeric_limits<std::size_t>::max();

struct UnknownWord {
  std::string_view word;     // as in the text; valid during the call only
  std::size_t number = 0;    // of the distinct unknown word, from 0, or kUncounted
  bool first = false;        // the first occurrence of this word (see above)
  std::uint64_t line = 0;    // from 1
  std::uint64_t column = 0;  // byte column from 1
  std::uint64_t offset = 0;  // of its first byte in the text
};

// The memory of the two tables, counted as what their entries cost (a
// word's bytes and the table's own bytes for it).
struct UnknownMemory {
  std::size_t kept_bytes = std::size_t{32} << 20;
  std::size_t recent_bytes = std::size_t{8} << 20;
};

// Receives the unknown words, in text order.
class UnknownWordSink {
 public:
  virtual ~UnknownWordSink() = default;
  virtual void unknown(const UnknownWord& word) = 0;
  // Called once, before the first word that finds the first table full;
  // `kept` distinct words are in it.
  virtual void table_full(std::size_t kept) { static_cast<void>(kept); }
};

// `bytes` with each kTypographicApostrophe read as kApostrophe, into
// `plain`.
inline void plain_apostrophes(std::string_view bytes, std::string& plain) {
  plain.clear();
  for (std::size_t k = 0; k < bytes.size(); ++k) {
    if (bytes.substr(k, kTypographicApostrophe.size()) == kTypographicApostrophe) {
      plain.push_back(kApostrophe);
      k += kTypographicApostrophe.size() - 1;
    } else {
      plain.push_back(bytes[k]);
    }
  }
}

// The words `run` stands for, as said above, each passed to
// `word(bytes, start, held)`: its bytes, their offset in the run, and true
// when the run is held whole (else whether it is held is not known yet).
// `plain` is room for the run with U+2019 read as an apostrophe.
template <typename Word>
void for_each_word_of_run(const TextRun& run, const WordLookup& lookup, std::string& plain,
                          Word&& word) {
  if (!run.has_apostrophe) {
    word(run.bytes, std::size_t{0}, false);
    return;
  }
  std::string_view whole = run.bytes;
  if (run.typographic) {
    plain_apostrophes(whole, plain);
    whole = plain;
  }
  if (lookup.contains(whole)) {
    word(run.bytes, std::size_t{0}, true);
    return;
  }
  std::size_t start = 0;
  for (;;) {
    std::size_t end = run.bytes.find(kApostrophe, start);
    std::size_t joiner = 1;
    if (run.typographic) {
      const std::size_t curly = run.bytes.find(kTypographicApostrophe, start);
      if (curly < end) {
        end = curly;
        joiner = kTypographicApostrophe.size();
      }
    }
    const std::size_t stop = end == std::string_view::npos ? run.bytes.size() : end;
    word(run.bytes.substr(start, stop - start), start, false);
    if (end == std::string_view::npos) break;
    start = end + joiner;
  }
}

class UnknownWordScan : public RunSink {
 public:
  UnknownWordScan(const TrieFile& file, UnknownWordSink& sink, UnknownMemory memory = {})
      : lookup_(file), sink_(sink), memory_(memory) {}

  void run(const TextRun& run) override;

  // True once any word was not held.
  bool any_unknown() const { return any_; }

  // Distinct unknown words numbered (kept for the whole scan) so far.
  std::size_t numbered() const { return numbers_.size(); }

  // The converted text being scanned, whose kForeignLetter stand for its
  // characters; nullptr (the default) for a text read as it is.
  void set_text(const EncodedText* text) { text_ = text; }

 private:
  void check(std::string_view word, std::uint64_t line, std::uint64_t column, std::uint64_t offset);
  // True when `folded_` is new to the second table, which keeps it if it
  // can.
  bool first_recently();

  WordLookup lookup_;
  UnknownWordSink& sink_;
  const UnknownMemory memory_;
  bool any_ = false;
  bool full_ = false;                                     // the first table is full
  std::unordered_map<std::string, std::size_t> numbers_;  // folded word -> number
  std::size_t numbers_bytes_ = 0;
  std::unordered_set<std::string> recent_;  // folded words, once numbers_ is full
  std::size_t recent_bytes_ = 0;
  std::string folded_;  // reused for each key
  std::string plain_;   // reused for a run with U+2019
  const EncodedText* text_ = nullptr;
};

}  // namespace triemill::look
