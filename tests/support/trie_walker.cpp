/*
 * Reads a trie file as a flat array of four-byte records and spells words from it, either testing
 * one word or visiting them all. Both walks decode through record_at, follow link to the next
 * alternative, and step to the record right after a letter for its continuation. Step counts stop
 * either walk when links run in a circle.
 */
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

// Bytes 2 and 3 are the low 16 bits of link and the low nibble of byte 1 its top 4, so links reach
// 0xFFFFF. For example, 0, 0x20, 1, 0 is a jump record with link 1.
Rec record_at(std::string_view file, std::size_t i) {
  const auto* b = reinterpret_cast<const unsigned char*>(file.data()) + 4 * i;
  return {b[0], (b[1] & 0x10) != 0, (b[1] & 0x20) != 0,
          (static_cast<std::uint32_t>(b[1] & 0x0F) << 16) | b[2] |
              (static_cast<std::uint32_t>(b[3]) << 8)};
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
      // A link of 0 ends a chain only on a letter; on a jump record it leads to record 0.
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

bool for_each_trie_word(std::string_view file, const std::function<void(std::string_view)>& visit) {
  const std::size_t records = file.size() / 4;
  if (records == 0) return true;
  // Depth first, one prefix buffer: a frame is a chain being walked at a
  // depth, at its next record.
  struct Frame {
    std::size_t i;
    std::size_t steps;
    std::size_t depth;
  };
  std::vector<Frame> todo = {{0, 0, 0}};
  std::string prefix;
  // Bounds the walk of a malformed file; shared chains spell far more
  // letters than the file has records, so a sound file gets room for a
  // few million steps whatever its size.
  std::size_t budget = records * 300 + (std::size_t{1} << 22);
  while (!todo.empty()) {
    if (--budget == 0) return false;
    Frame& f = todo.back();
    if (f.i >= records) return false;
    if (++f.steps > records + 1) {
      todo.pop_back();
      continue;
    }
    const Rec r = record_at(file, f.i);
    if (r.letter == 0) {
      f.i = r.link;
      continue;
    }
    // Copied out because the pop and push below invalidate f.
    const std::size_t depth = f.depth;
    const std::size_t child = f.i + 1;
    if (r.link == 0) {
      todo.pop_back();
    } else {
      f.i = r.link;
    }
    prefix.resize(depth);
    prefix.push_back(static_cast<char>(r.letter));
    if (r.word_end) visit(prefix);
    if (!r.no_child) {
      // Depth 200 is still pushed, so the longest possible word has 201 letters.
      if (depth + 1 > 200) return false;
      todo.push_back({child, 0, depth + 1});
    }
  }
  return true;
}

std::set<std::string> trie_words(std::string_view file, bool* ok) {
  std::set<std::string> words;
  // The view points into the walk's reused prefix buffer, so the set must take a copy.
  const bool walked = for_each_trie_word(file, [&words](std::string_view w) { words.emplace(w); });
  if (ok) *ok = walked;
  return words;
}

}  // namespace triemill::testing
