// The unknown-word scan: which words of a text a trie file does not hold.
//
// It takes the runs of text_words.h. A run without an apostrophe is one
// word. A run with apostrophes is one word when the file holds it whole
// ("don't"); otherwise each piece between apostrophes is a word of its own.
// Words of one byte are skipped, since the compiler never stores them. A
// word is held when WordLookup finds it (A-Z folded, as contains_word).
//
// Every word that is not held is reported, with its position and the
// number of the distinct unknown word it is: words equal after folding A-Z
// share one number, given in the order of their first appearance (0, 1,
// ...), across all the texts scanned. Held words cost one walk of the
// records and no allocation; only the first occurrence of an unknown word
// is copied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "look/lookup.h"
#include "look/text_words.h"
#include "look/trie_file.h"

namespace triemill::look {

struct UnknownWord {
  std::string_view word;     // as in the text; valid during the call only
  std::size_t number = 0;    // of the distinct unknown word, from 0
  bool first = false;        // the first occurrence of this word
  std::uint64_t line = 0;    // from 1
  std::uint64_t column = 0;  // byte column from 1
};

// Receives the unknown words, in text order.
class UnknownWordSink {
 public:
  virtual ~UnknownWordSink() = default;
  virtual void unknown(const UnknownWord& word) = 0;
};

class UnknownWordScan : public RunSink {
 public:
  UnknownWordScan(const TrieFile& file, UnknownWordSink& sink) : lookup_(file), sink_(sink) {}

  void run(const TextRun& run) override;

  // Distinct unknown words met so far.
  std::size_t distinct() const { return numbers_.size(); }

 private:
  void check(std::string_view word, std::uint64_t line, std::uint64_t column);

  WordLookup lookup_;
  UnknownWordSink& sink_;
  std::unordered_map<std::string, std::size_t> numbers_;  // folded word -> number
  std::string folded_;                                    // reused for each key
};

}  // namespace triemill::look
