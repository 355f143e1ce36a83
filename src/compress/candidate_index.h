// The merge candidates of the compression pass: the units met so far,
// by suffix hash and sub-trie class.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "compress/probe_table.h"

namespace triemill {

// Members of one hash that share one sub-trie class form a list in index
// order; every member also keeps its position among all members of its
// hash. A unit's hash never changes once the pass has passed it: only the
// head of a child chain turns into a jump, and a child always has a higher
// index than its parent.
//
// The earlier members of a hash whose class differs from a unit's are its
// conflicts. They are not walked: before a winner w of the unit's own
// class there are position(w) members of the hash, of which those of the
// unit's class (passed over) are counted on the way to w.
//
// Most hashes are met with one class only, so the table is keyed by hash
// and holds the list of the first class met inline; the lists of further
// classes of a hash are in a second table keyed by hash and class.
class CandidateIndex {
 public:
  // A list of members: indices into the member pool, -1 when empty.
  struct List {
    std::int32_t head = -1;
    std::int32_t tail = -1;
  };

  // `capacity`: an upper bound on the number of members.
  explicit CandidateIndex(std::size_t capacity) { members_.reserve(capacity); }

  // The members of `hash` so far.
  std::int32_t hash_count(std::uint32_t hash) const {
    const HashSlot& s = find_hash(hash);
    return s.free() ? 0 : s.count;
  }

  // The list of members of `hash` whose class is `subtrie_class`; empty
  // when there is none.
  List list(std::uint32_t hash, std::int32_t subtrie_class) const {
    const HashSlot& s = find_hash(hash);
    if (s.free()) return List{};
    if (s.first_class == subtrie_class) return s.list;
    const ClassSlot& c = by_class_.probe(class_key(hash, subtrie_class), ClassMatch{hash, subtrie_class});
    return c.free() ? List{} : c.list;
  }

  // The unit of member `m`, the member after it in its list (-1 at the
  // end), and how many members of its hash came before it.
  std::int32_t unit(std::int32_t m) const { return members_[static_cast<std::size_t>(m)].unit; }
  std::int32_t next(std::int32_t m) const { return members_[static_cast<std::size_t>(m)].next; }
  std::int32_t position(std::int32_t m) const {
    return members_[static_cast<std::size_t>(m)].position;
  }

  // Adds `unit` (higher than every member so far) with `hash` (not 0) and
  // `subtrie_class`.
  void append(std::uint32_t hash, std::int32_t subtrie_class, std::int32_t unit);

 private:
  struct Member {
    std::int32_t unit;
    std::int32_t next;
    std::int32_t position;
  };
  // Slots are free while their hash is 0: a hash of 0 is never indexed.
  struct HashSlot {
    std::uint32_t hash = 0;
    std::int32_t count = 0;
    std::int32_t first_class = 0;
    List list;
    bool free() const { return hash == 0; }
  };
  struct ClassSlot {
    std::uint32_t hash = 0;
    std::int32_t subtrie_class = 0;
    List list;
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

  static std::uint64_t hash_key(std::uint32_t hash) { return static_cast<std::uint64_t>(hash) << 32; }
  static std::uint64_t class_key(std::uint32_t hash, std::int32_t subtrie_class) {
    return hash_key(hash) | static_cast<std::uint32_t>(subtrie_class);
  }
  const HashSlot& find_hash(std::uint32_t hash) const { return by_hash_.probe(hash_key(hash), HashMatch{hash}); }

  ProbeTable<HashSlot> by_hash_;
  ProbeTable<ClassSlot> by_class_;
  std::vector<Member> members_;
};

}  // namespace triemill
