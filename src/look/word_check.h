// Comparing the words a trie file stores with those its list should give.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace triemill::look {

struct WordComparison {
  std::size_t expected = 0;          // distinct words the list gives
  std::size_t stored = 0;            // distinct words the file stores
  std::vector<std::string> missing;  // expected, not stored; sorted by bytes
  std::vector<std::string> extra;    // stored, not expected; sorted by bytes

  bool equal() const { return missing.empty() && extra.empty(); }
};

// Compares the set of `expected` words with the set of `stored` ones (both
// in any order, duplicates allowed).
WordComparison compare_words(std::vector<std::string> expected, std::vector<std::string> stored);

}  // namespace triemill::look
