// The walk that finishes the check of a trie file and measures it: a
// depth-first walk from record 0 that visits each chain once, remembering
// for every chain what lies below it, so that its cost is bounded by the
// records of the file even when jumps make the trie spell far more. A
// chain whose alternative leads into the tail of another chain (a file
// written with --share-tails) is walked to its end through that tail:
// each tail is walked once for every chain that ends in it, so a letter
// held twice, or a loop, is found in the shared records as in any other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/limits.h"
#include "common/status.h"
#include "format/trie_record.h"
#include "format/word_text.h"

namespace triemill::look {

// Longest word the compiler can store: a whole piece without a line feed.
inline constexpr std::uint32_t kMaxWordLength = static_cast<std::uint32_t>(kMaxPieceLength);
// Most trie nodes the compiler can build (with --large); a file spelling
// a trie of more nodes was not written by it.
inline constexpr std::uint64_t kMaxTrieNodes = static_cast<std::uint64_t>(kMaxLargeUnitIndex) + 1;

// True for the bytes that no word the compiler stores can hold.
inline bool impossible_letter(std::uint8_t c) {
  return (c >= 'A' && c <= 'Z') || c == '\n' || c == '\r' ||
         c == static_cast<std::uint8_t>(kEndOfText);
}

struct TrieShape {
  std::uint32_t depth = 0;          // length of the longest word
  std::uint64_t words = 0;          // words the file spells
  std::uint64_t plain_records = 0;  // ordinary records reached with every
                                    // jump expanded: a plain trie's size
  std::uint32_t chains = 0;         // distinct chains reached
  std::uint32_t longest_chain = 0;  // most records in one chain
  std::uint32_t reached = 0;        // records reached from record 0
  // Records that the file would need more if every chain held its own
  // tail (whole chains still shared by jump records): 0 unless a chain's
  // alternative leads into a tail of another chain.
  std::uint64_t tail_saved_records = 0;
};

// Walks `records` from record 0 and fills `shape`. Fails (exit code 2)
// when a chain holds a letter twice, a path loops, a word would be longer
// than kMaxWordLength or the trie spelled has more than kMaxTrieNodes
// nodes. Requires records that passed check_records (trie_file.h).
Status analyse_shape(const std::vector<TrieRecord>& records, TrieShape& shape);

// How prove_written_layout goes about it, which changes nothing of what it
// finds (the tests compare every way on the same files).
struct ProofWork {
  // Records the first pass decodes at a time: 0 for the most the build
  // and the processor take (8 with AVX2, 4 with SSE2); 1 or 4 for no more.
  unsigned lanes = 0;
};

// The check of the `n` records at `data` (n > 0) for a file in the layout
// the compiler writes, in a pass over the bytes and one back over the
// records: every record reached once, a chain's head right after its
// parent and each other ordinary record as the alternative of exactly one
// record before it, a jump leading to a chain's head. True when the file is in that layout and
// passes every check of check_records and analyse_shape; `records` then
// holds the decoded records and `shape` what analyse_shape gives. False
// for anything else, damaged or not (a file with shared tails, records no
// walk reaches, alternatives leading back), `records` and `shape` then
// unspecified: the full check must decide, and name the fault.
bool prove_written_layout(const std::uint8_t* data, std::uint32_t n,
                          std::vector<TrieRecord>& records, TrieShape& shape,
                          const ProofWork& work = {});

#ifdef TRIEMILL_UNCHECKED_LOAD
// In the bench build that leaves the check out, alone: the figures of
// `records`, a file the compiler wrote (with or without shared tails)
// taken as sound, added up as prove_written_layout does but with no check.
TrieShape unchecked_shape(const std::vector<TrieRecord>& records);
#endif

}  // namespace triemill::look
