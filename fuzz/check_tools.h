// What the fuzz targets' checks share: the reading rules written out
// again, the layout and word checks of a trie file, and word lists in
// byte order. None of it uses the program's code beyond its constants.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace triemill::fuzz {

// A word in a message: printable ASCII as it is, every other byte as \xNN.
std::string shown(std::string_view word);

// The three parts of a fuzz input after its leading bytes, cut at the
// first two separators FE FF; a part the input lacks is empty.
inline constexpr std::string_view kPartSeparator = "\xFE\xFF";
std::vector<std::string_view> three_parts(std::string_view rest);

// A trie file an earlier run left, of the one word "ab": what a run that
// fails must leave as it was.
inline constexpr std::string_view kOldTrie = "\x61\x00\x00\x00\x62\x30\x00\x00";

// The reading rules, without the program's reader: DOS text (CR dropped,
// the end-of-text byte ends it), pieces of at most 77 characters with the
// line feed counted, a piece's word ending at its line feed or a byte 0,
// words of two or more bytes stored lower-cased.
struct Reading {
  long pieces = 0;
  std::vector<std::string> words;  // in list order, duplicates kept
};
Reading read_by_the_rules(std::string_view text);

// Byte order (as std::string's), compared byte by byte: the checks sort
// and search many words, and a memcmp() per comparison would be handed to
// the fuzzer's comparison hooks, which cost more than the compiles.
struct ByteLess {
  bool operator()(std::string_view a, std::string_view b) const {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
      const auto x = static_cast<unsigned char>(a[i]);
      const auto y = static_cast<unsigned char>(b[i]);
      if (x != y) return x < y;
    }
    return a.size() < b.size();
  }
};
bool same_bytes(std::string_view a, std::string_view b);
bool ends_with(const std::string& s, std::string_view tail);

// Sorted in byte order, each word once (as sorted_words gives it).
using WordList = std::vector<std::string>;
WordList sorted_words(WordList words);
bool has_word(const WordList& words, std::string_view w);
bool same_lists(const WordList& a, const WordList& b);

// The number of distinct non-empty prefixes of the sorted `words`.
std::size_t distinct_prefixes(const WordList& words);

// The layout rules every trie file the compiler writes keeps (see
// compile_check.h); "" when they hold.
std::string check_layout(std::string_view file);

// That `file` (through check_layout) spells exactly `expected`; "" when
// it does.
std::string check_words(std::string_view file, const WordList& expected);

}  // namespace triemill::fuzz
