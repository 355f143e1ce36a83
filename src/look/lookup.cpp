#include "look/lookup.h"

#include "format/word_text.h"

namespace triemill::look {
namespace {

// The record with `letter` in the chain whose head is `head`, or -1. A
// checked file has no loop along a chain; the bound only makes sure.
std::int64_t find_in_chain(const TrieFile& file, std::uint32_t head, std::uint8_t letter) {
  std::uint32_t i = head;
  for (std::uint32_t steps = 0;; ++steps) {
    if (steps > file.size()) return -1;
    const TrieRecord& r = file[i];
    if (!r.is_jump()) {
      if (r.letter == letter) return i;
      if (r.link == 0) return -1;
    }
    i = r.link;
  }
}

// The record of the last byte of word[from...], walking from the chain
// whose head is `head`, or -1; requires from < word.size().
std::int64_t find_from(const TrieFile& file, std::uint32_t head, std::string_view word,
                       std::size_t from) {
  std::uint32_t chain = head;
  for (std::size_t p = from;; ++p) {
    const std::int64_t found =
        find_in_chain(file, chain, lower_letter(static_cast<std::uint8_t>(word[p])));
    if (found < 0 || p + 1 == word.size()) return found;
    if (!file[static_cast<std::uint32_t>(found)].has_child()) return -1;
    chain = static_cast<std::uint32_t>(found) + 1;
  }
}

}  // namespace

std::optional<std::uint32_t> find_prefix(const TrieFile& file, std::string_view prefix) {
  if (prefix.empty() || file.records.empty()) return std::nullopt;
  const std::int64_t at = find_from(file, 0, prefix, 0);
  if (at < 0) return std::nullopt;
  return static_cast<std::uint32_t>(at);
}

bool contains_word(const TrieFile& file, std::string_view word) {
  const std::optional<std::uint32_t> at = find_prefix(file, word);
  return at && file[*at].word_end();
}

WordLookup::WordLookup(const TrieFile& file) : second_(256 * 256, 0), file_(file) {
  if (file.records.empty()) return;
  for (std::uint32_t i = 0;; i = file[i].link) {
    const TrieRecord& r = file[i];
    if (!r.is_jump()) {
      first_[r.letter] = i + 1;
      if (r.has_child()) {
        for (std::uint32_t k = file.chain_start(i + 1);; k = file[k].link) {
          second_[r.letter * 256u + file[k].letter] = k + 1;
          if (file[k].link == 0) break;
        }
      }
    }
    if (r.link == 0) break;
  }
}

bool WordLookup::contains(std::string_view word) const {
  if (word.empty()) return false;
  const std::uint8_t a = lower_letter(static_cast<std::uint8_t>(word[0]));
  if (word.size() == 1) return first_[a] != 0 && file_[first_[a] - 1].word_end();
  // Only ordinary records are entered, so a byte 0 finds nothing.
  const std::uint8_t b = lower_letter(static_cast<std::uint8_t>(word[1]));
  const std::uint32_t at = second_[a * 256u + b];
  if (at == 0) return false;
  const TrieRecord& r = file_[at - 1];
  if (word.size() == 2) return r.word_end();
  if (!r.has_child()) return false;
  const std::int64_t last = find_from(file_, at, word, 2);
  return last >= 0 && file_[static_cast<std::uint32_t>(last)].word_end();
}

}  // namespace triemill::look
