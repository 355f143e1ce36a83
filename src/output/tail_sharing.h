// Sharing of chain tails (--share-tails): the smallest trie file that the
// reading rules allow for a list.
//
// A reader walks a chain by its links alone, and a record's next level is
// the record after it. So a record stands for one chain tail: its letter,
// its word end, the sub-trie that follows it and, through its link, the
// rest of its chain. Two chains that end the same way (the same letters in
// the same order, each with the same word end and an equal sub-trie below)
// can hold that end once: the record before the tail in one chain links
// into the middle of the other. Whole chains are tails too: a record whose
// next level is held elsewhere already is followed by a jump record, as
// with -o.
//
// The pass works in two steps. share_tails() gives every unit the node of
// its chain tail, from the highest unit index down (a unit's child and
// alternative lie above it), numbering equal tails alike; the store is
// only read. serialise_shared() then writes one record per node, each
// node's next level right after it where it is written first and a jump
// record everywhere else, with node numbers for links, which
// fix_shared_links() turns into record numbers.
//
// The count of records is the least the rules allow for chains that keep
// their letters in the order of trie building: every distinct tail needs a
// record of its own, and every record with a next level that is not the
// first to reach its chain needs a jump (or a copy) after it. Record 0, the
// root chain's head, is never a link's target: its node is never looked
// up (no other chain can end as the whole root chain does, since it would
// lie below itself).
#pragma once

#include <cstdint>
#include <vector>

#include "common/console.h"
#include "common/status.h"
#include "output/record_list.h"
#include "trie/unit_store.h"

namespace triemill {

// The distinct chain tails of a trie. Node 0 is the root chain's head;
// the others are numbered from 1 in the order they were met.
class SharedTails {
 public:
  // Bits of a node number: a trie file cannot hold more nodes.
  static constexpr int kNodeBits = 20;

  std::uint32_t count() const { return static_cast<std::uint32_t>(nodes_.size()); }
  bool empty() const { return nodes_.empty(); }

  // The fields of node `k` (below count()); child and alt are node
  // numbers, 0 for none (node 0 is nobody's child or alternative).
  std::uint8_t letter(std::uint32_t k) const { return static_cast<std::uint8_t>(nodes_[k]); }
  bool word_end(std::uint32_t k) const { return ((nodes_[k] >> kWordEndShift) & 1) != 0; }
  std::uint32_t child(std::uint32_t k) const {
    return static_cast<std::uint32_t>((nodes_[k] >> kChildShift) & kNodeMask);
  }
  std::uint32_t alt(std::uint32_t k) const {
    return static_cast<std::uint32_t>((nodes_[k] >> kAltShift) & kNodeMask);
  }

  // Records that a file with only whole chains shared would need more:
  // there every distinct chain (the root chain and every node's next
  // level) has records of its own, one for each member and a jump after
  // each member with a next level that does not follow it; here each tail
  // has them once.
  long saved() const { return saved_; }

  // Whether the packed node `node` has a next level.
  static bool has_child(std::uint64_t node) { return ((node >> kChildShift) & kNodeMask) != 0; }

  // The packed form of a node.
  static std::uint64_t pack(std::uint8_t letter, bool word_end, std::uint32_t child,
                            std::uint32_t alt) {
    return letter | (std::uint64_t{word_end} << kWordEndShift) |
           (std::uint64_t{child} << kChildShift) | (std::uint64_t{alt} << kAltShift);
  }

 private:
  friend Status share_tails(const UnitStore& store, SharedTails& tails);

  static constexpr int kWordEndShift = 8;
  static constexpr int kChildShift = 9;
  static constexpr int kAltShift = kChildShift + kNodeBits;
  static constexpr std::uint64_t kNodeMask = (std::uint64_t{1} << kNodeBits) - 1;

  std::vector<std::uint64_t> nodes_;
  long saved_ = 0;
};

// Finds the distinct chain tails of `store` into `tails` (which must be
// empty). Fails with "dictionary is too large" (exit code 2) when there
// are more than kMaxRecords of them, with the damaged-trie error when a
// link does not lead to a higher unit index, and with "Not enough memory"
// when the numbers of the units cannot be had. An empty store gives no
// nodes.
Status share_tails(const UnitStore& store, SharedTails& tails);

// Appends the records of `tails` to the empty list `records`, printing
// "N of M sorted" (M being `units`) whenever the count of records written
// is a multiple of kRecordsPerProgressLine before a record. Links hold
// node numbers. Fails with "dictionary is too large" when more than
// kMaxRecords records are needed, and with the damaged-trie error when
// there are no nodes (an empty store). `record_of` receives the record
// of each node.
Status serialise_shared(const SharedTails& tails, RecordList& records,
                        std::vector<std::uint32_t>& record_of, std::int32_t units, Console& out);

// Turns the node numbers in the links of `records` into record numbers
// through `record_of`, printing the fixup's progress lines.
void fix_shared_links(const std::vector<std::uint32_t>& record_of, RecordList& records,
                      Console& out);

}  // namespace triemill
