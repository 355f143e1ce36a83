// The merge candidates of the compression pass: the units met so far, by
// suffix hash and sub-trie class, and for a unit about to be compressed
// the candidate it merges into and the conflicts it counts.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "common/mapped_array.h"
#include "compress/probe_table.h"

namespace triemill {

// A unit's candidates are the earlier members of its hash, in index order:
// those of another class are conflicts, and the first of its own class
// wins, unless that one is cut off from the trie and the unit is not, in
// which case it is passed over for the next. A unit's hash never changes
// once the pass has passed it (only the head of a child chain turns into a
// jump, and a child always has a higher index than its parent), and a
// member is never cut off after it joined: a merge cuts off units below
// the merging one only, which the pass has not reached yet.
//
// So the members need not be kept. For each hash the index counts its
// members; for each pair of hash and class it keeps the first member and
// the count of members of other classes before it, and while that first
// member is cut off, also the first one not cut off (with its count) and
// how many members the pair has. A hash mostly follows from the sub-trie
// below the unit, so nearly every class meets a single hash: the pair of
// a class's first hash lives in an array indexed by class, in 12 bytes;
// only the pairs of a second hash of a class, and the rare pairs whose
// first member is cut off, go to a small table of their own. The counts
// per hash take 8-byte slots. Each unit finds its slots once, choosing
// and joining in one step.
class CandidateIndex {
 public:
  struct Choice {
    std::int32_t winner = -1;    // the unit to merge into, -1 for none
    std::int32_t conflicts = 0;  // the candidates of another class before it
  };

  // An empty index for units of the classes 0 to `classes`; nothing when
  // the memory for its array of classes cannot be had. Its table of hashes
  // is sized for `classes` hashes (there are about as many as classes) and
  // doubles only past them.
  static std::optional<CandidateIndex> create(std::int32_t classes);

  // A hint that add() is called soon for `hash` and `subtrie_class`: asks
  // the processor to start loading their slots. Changes nothing.
  void prefetch(std::uint32_t hash, std::int32_t subtrie_class) const {
    by_hash_.prefetch(hash_key(hash));
    __builtin_prefetch(by_class_.data() + subtrie_class);
  }

  // What a unit with `hash` (not 0) and `subtrie_class` merges into, `cut`
  // telling whether the unit is cut off itself; then adds the unit as a
  // member. `unit` is higher than every member so far.
  Choice add(std::uint32_t hash, std::int32_t subtrie_class, std::int32_t unit, bool cut) {
    by_hash_.make_room([](const HashSlot& s) { return hash_key(s.hash); });
    HashSlot& h = by_hash_.probe(hash_key(hash), HashMatch{hash});
    if (h.free()) {
      h.hash = hash;
      by_hash_.filled();
    }
    const std::int32_t before = h.count++;
    ClassSlot& c = by_class_[static_cast<std::size_t>(subtrie_class)];
    if (c.hash == 0) {
      c.hash = hash;
      c.first = static_cast<std::uint32_t>(unit) | (cut ? kFirstCut : 0);
      c.first_others = before;
      if (!cut) return {-1, before};
    } else if (c.hash == hash && (c.first & kFirstCut) == 0) {
      // The first member is not cut off, so it is also the first one that
      // is not: it wins for every unit.
      return {static_cast<std::int32_t>(c.first), c.first_others};
    }
    return add_to_pair(hash, subtrie_class, unit, cut, before);
  }

 private:
  // Set in ClassSlot::first when that member is cut off.
  static constexpr std::uint32_t kFirstCut = std::uint32_t{1} << 31;

  // Slots are free while their hash is 0: a hash of 0 is never indexed.
  struct HashSlot {
    std::uint32_t hash = 0;
    std::int32_t count = 0;  // members
    bool free() const { return hash == 0; }
  };
  // The pair of a class with the first hash it met.
  struct ClassSlot {
    std::uint32_t hash = 0;         // 0 while the class has no member
    std::uint32_t first = 0;        // the first member, kFirstCut when it is cut off
    std::int32_t first_others = 0;  // members of other classes before it
  };
  // A pair kept whole: one that is not its class's first, or one whose
  // first member is cut off.
  struct PairSlot {
    std::uint32_t hash = 0;
    std::int32_t subtrie_class = 0;
    std::int32_t first = -1;        // the first member
    std::int32_t first_others = 0;  // members of other classes before it
    std::int32_t open = -1;         // the first member not cut off, -1 for none
    std::int32_t open_others = 0;   // members of other classes before it
    std::int32_t count = 0;         // members of this pair
    bool free() const { return hash == 0; }
  };
  struct HashMatch {
    std::uint32_t hash;
    bool operator()(const HashSlot& s) const { return s.hash == hash; }
  };
  struct PairMatch {
    std::uint32_t hash;
    std::int32_t subtrie_class;
    bool operator()(const PairSlot& s) const {
      return s.hash == hash && s.subtrie_class == subtrie_class;
    }
  };

  CandidateIndex() = default;

  static std::uint64_t hash_key(std::uint32_t hash) { return hash; }
  static std::uint64_t pair_key(std::uint32_t hash, std::int32_t subtrie_class) {
    return (static_cast<std::uint64_t>(hash) << 32) | static_cast<std::uint32_t>(subtrie_class);
  }

  // add() for a pair kept whole; `before` members of the hash came before.
  Choice add_to_pair(std::uint32_t hash, std::int32_t subtrie_class, std::int32_t unit, bool cut,
                     std::int32_t before);

  ProbeTable<HashSlot> by_hash_;
  // Zero slots from fresh mapped memory, only made resident as classes
  // join.
  MappedArray<ClassSlot> by_class_;
  ProbeTable<PairSlot> spilled_;
};

}  // namespace triemill
