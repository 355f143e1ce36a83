#include "look/word_check.h"

#include <algorithm>
#include <iterator>

namespace triemill::look {
namespace {

void sort_unique(std::vector<std::string>& words) {
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
}

}  // namespace

WordComparison compare_words(std::vector<std::string> expected, std::vector<std::string> stored) {
  sort_unique(expected);
  sort_unique(stored);
  WordComparison c;
  c.expected = expected.size();
  c.stored = stored.size();
  std::set_difference(expected.begin(), expected.end(), stored.begin(), stored.end(),
                      std::back_inserter(c.missing));
  std::set_difference(stored.begin(), stored.end(), expected.begin(), expected.end(),
                      std::back_inserter(c.extra));
  return c;
}

}  // namespace triemill::look
