// The merge candidates of the compression pass: the units met so far, by
// suffix hash and sub-trie class, and for a unit about to be compressed
// the candidate it merges into and the conflicts it counts.
#pragma once

#include <cstdint>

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
// So the members need not be kept: for each hash and class the index
// holds the first member and the first one not cut off, each with the
// count of members of other classes before it, and how many members the
// class has; for each hash, how many members it has.
class CandidateIndex {
 public:
  struct Choice {
    std::int32_t winner = -1;    // the unit to merge into, -1 for none
    std::int32_t conflicts = 0;  // the candidates of another class before it
  };

  // Makes room for `keys` pairs of hash and class (and as many hashes)
  // before the first member, so that the tables need not double as the
  // members come. More keys than that still fit, by doubling.
  void reserve(std::size_t keys) {
    by_hash_.reserve(keys);
    by_class_.reserve(keys);
  }

  // What a unit with `hash` and `subtrie_class` merges into, `cut` telling
  // whether the unit is cut off itself.
  Choice choose(std::uint32_t hash, std::int32_t subtrie_class, bool cut) const {
    const ClassSlot& c = by_class_.probe(class_key(hash, subtrie_class), ClassMatch{hash, subtrie_class});
    if (!c.free()) {
      if (cut) return {c.first, c.first_others};
      if (c.open >= 0) return {c.open, c.open_others};
    }
    const HashSlot& h = by_hash_.probe(hash_key(hash), HashMatch{hash});
    if (h.free()) return {};
    return {-1, h.count - (c.free() ? 0 : c.count)};
  }

  // Adds `unit` (higher than every member so far) with `hash` (not 0) and
  // `subtrie_class`; `cut` tells whether it is cut off.
  void append(std::uint32_t hash, std::int32_t subtrie_class, std::int32_t unit, bool cut);

 private:
  // Slots are free while their hash is 0: a hash of 0 is never indexed.
  struct HashSlot {
    std::uint32_t hash = 0;
    std::int32_t count = 0;  // members
    bool free() const { return hash == 0; }
  };
  struct ClassSlot {
    std::uint32_t hash = 0;
    std::int32_t subtrie_class = 0;
    std::int32_t first = -1;        // the first member
    std::int32_t first_others = 0;  // members of other classes before it
    std::int32_t open = -1;         // the first member not cut off, -1 for none
    std::int32_t open_others = 0;   // members of other classes before it
    std::int32_t count = 0;         // members of this class
    bool free() const { return hash == 0; }
  };
  struct HashMatch {
    std::uint32_t hash;
    bool operator()(const HashSlot& s) const { return s.hash == hash; }
  };
  struct ClassMatch {
    std::uint32_t hash;
    std::int32_t subtrie_class;
    bool operator()(const ClassSlot& s) const {
      return s.hash == hash && s.subtrie_class == subtrie_class;
    }
  };

  static std::uint64_t hash_key(std::uint32_t hash) { return hash; }
  static std::uint64_t class_key(std::uint32_t hash, std::int32_t subtrie_class) {
    return (static_cast<std::uint64_t>(hash) << 32) | static_cast<std::uint32_t>(subtrie_class);
  }

  ProbeTable<HashSlot> by_hash_;
  ProbeTable<ClassSlot> by_class_;
};

}  // namespace triemill
