#include "look/lookup.h"

#include "trie/unit.h"

namespace triemill::look {

bool contains_word(const TrieFile& file, std::string_view word) {
  if (word.empty()) return false;
  std::uint32_t chain = 0;
  for (std::size_t p = 0;; ++p) {
    const std::uint8_t want = lower_letter(static_cast<std::uint8_t>(word[p]));
    std::uint32_t i = chain;
    // A checked file has no loop along a chain; the bound only makes sure.
    for (std::uint32_t steps = 0;; ++steps) {
      if (steps > file.size()) return false;
      const TrieRecord& r = file[i];
      if (!r.is_jump()) {
        if (r.letter == want) break;
        if (r.link == 0) return false;
      }
      i = r.link;
    }
    const TrieRecord& found = file[i];
    if (p + 1 == word.size()) return found.word_end();
    if (!found.has_child()) return false;
    chain = i + 1;
  }
}

}  // namespace triemill::look
