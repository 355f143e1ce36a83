/*
 * Guesses from the head of a file what it is, trying the text test first and then decoding records
 * to count those that break a rule. An empty file, or one that passes both tests, gets no hint.
 */
#include "look/foreign_file.h"

#include <cstdint>

#include "format/trie_record.h"
#include "format/word_text.h"

namespace triemill::look {
namespace {

constexpr std::size_t kLookedAt = 4096;

// The cast to unsigned matters: bytes from 0x80 up pass, so a word list with accented letters
// still counts as text.
bool looks_like_text(std::string_view head) {
  for (char ch : head) {
    const auto c = static_cast<std::uint8_t>(ch);
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' &&
        c != static_cast<std::uint8_t>(kEndOfText))
      return false;
  }
  return true;
}

bool breaks_record_rules(const TrieRecord& r, std::size_t records) {
  return r.has_unknown_flags() || (r.letter >= 'A' && r.letter <= 'Z') || r.link >= records;
}

}  // namespace

std::optional<std::string> foreign_file_hint(std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  const std::string_view head = bytes.substr(0, kLookedAt);
  if (looks_like_text(head)) {
    return "it looks like text (a word list?), not a trie file; triemill BASE compiles BASE.DIC "
           "into the trie file BASE.TRI";
  }
  // Links are held against the records of the whole file, not of the head, since an early record
  // may link far beyond it.
  const std::size_t records = bytes.size() / TrieRecord::kEncodedLength;
  const std::size_t looked_at = head.size() / TrieRecord::kEncodedLength;
  std::size_t broken = 0;
  for (std::size_t i = 0; i < looked_at; ++i) {
    const auto* data =
        reinterpret_cast<const std::uint8_t*>(head.data()) + i * TrieRecord::kEncodedLength;
    if (breaks_record_rules(TrieRecord::decode_from(data), records)) ++broken;
  }
  // Of 100 records, 25 broken ones are enough and 24 are not.
  if (looked_at == 0 || broken * 4 >= looked_at) {
    return "it does not look like a trie file made by triemill at all";
  }
  return std::nullopt;
}

}  // namespace triemill::look
