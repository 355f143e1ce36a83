#include "look/lookup.h"

#include "common/word_text.h"

namespace triemill::look {

std::optional<std::uint32_t> find_prefix(const TrieFile& file, std::string_view prefix) {
  if (prefix.empty()) return std::nullopt;
  std::uint32_t chain = 0;
  for (std::size_t p = 0;; ++p) {
    const std::uint8_t want = lower_letter(static_cast<std::uint8_t>(prefix[p]));
    std::uint32_t i = chain;
    // A checked file has no loop along a chain; the bound only makes sure.
    for (std::uint32_t steps = 0;; ++steps) {
      if (steps > file.size()) return std::nullopt;
      const TrieRecord& r = file[i];
      if (!r.is_jump()) {
        if (r.letter == want) break;
        if (r.link == 0) return std::nullopt;
      }
      i = r.link;
    }
    if (p + 1 == prefix.size()) return i;
    if (!file[i].has_child()) return std::nullopt;
    chain = i + 1;
  }
}

bool contains_word(const TrieFile& file, std::string_view word) {
  const std::optional<std::uint32_t> at = find_prefix(file, word);
  return at && file[*at].word_end();
}

}  // namespace triemill::look
