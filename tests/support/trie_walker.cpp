#include "trie_walker.h"

#include <cstdint>
#include <vector>

namespace triemill::testing {
namespace {

struct Rec {
  std::uint8_t letter;
  bool word_end;
  bool no_child;
  std::uint32_t link;
};

Rec record_at(std::string_view file, std::size_t i) {
  const auto* b = reinterpret_cast<const unsigned char*>(file.data()) + 4 * i;
  return {b[0], (b[1] & 0x10) != 0, (b[1] & 0x20) != 0,
          (static_cast<std::uint32_t>(b[1] & 0x0F) << 16) | b[2] | (static_cast<std::uint32_t>(b[3]) << 8)};
}

unsigned char lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 0x20 : c; }

}  // namespace

bool trie_contains(std::string_view file, std::string_view word) {
  const std::size_t records = file.size() / 4;
  if (records == 0 || word.empty()) return false;
  std::size_t chain = 0;
  for (std::size_t p = 0; p < word.size(); ++p) {
    const unsigned char want = lower(static_cast<unsigned char>(word[p]));
    std::size_t i = chain;
    std::size_t steps = 0;
    for (;;) {
      if (i >= records || ++steps > records) return false;
      const Rec r = record_at(file, i);
      if (r.letter != 0 && r.letter == want) break;
      if (r.letter != 0 && r.link == 0) return false;
      i = r.link;
    }
    const Rec r = record_at(file, i);
    if (p + 1 == word.size()) return r.word_end;
    if (r.no_child) return false;
    chain = i + 1;
  }
  return false;
}

std::set<std::string> trie_words(std::string_view file, bool* ok) {
  std::set<std::string> words;
  if (ok) *ok = true;
  const std::size_t records = file.size() / 4;
  if (records == 0) return words;
  struct Item {
    std::size_t chain;
    std::string prefix;
  };
  std::vector<Item> todo = {{0, ""}};
  // Bounds the walk of a malformed file; shared chains spell far more
  // letters than the file has records, so a sound file gets room for a
  // few million steps whatever its size.
  std::size_t budget = records * 300 + (std::size_t{1} << 22);
  while (!todo.empty()) {
    Item item = std::move(todo.back());
    todo.pop_back();
    if (item.prefix.size() > 200) {
      if (ok) *ok = false;
      continue;
    }
    std::size_t i = item.chain;
    std::size_t steps = 0;
    while (i < records && ++steps <= records + 1) {
      if (--budget == 0) {
        if (ok) *ok = false;
        return words;
      }
      const Rec r = record_at(file, i);
      if (r.letter == 0) {
        i = r.link;
        continue;
      }
      std::string w = item.prefix + static_cast<char>(r.letter);
      if (r.word_end) words.insert(w);
      if (!r.no_child) todo.push_back({i + 1, w});
      if (r.link == 0) break;
      i = r.link;
    }
    if (i >= records && ok) *ok = false;
  }
  return words;
}

}  // namespace triemill::testing
