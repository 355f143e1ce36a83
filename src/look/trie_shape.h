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

namespace triemill::look {

// Longest word the compiler can store: a whole piece without a line feed.
inline constexpr std::uint32_t kMaxWordLength = static_cast<std::uint32_t>(kMaxPieceLength);
// Most trie nodes the compiler can build (with --large); a file spelling
// a trie of more nodes was not written by it.
inline constexpr std::uint64_t kMaxTrieNodes = static_cast<std::uint64_t>(kMaxLargeUnitIndex) + 1;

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

}  // namespace triemill::look
