// Deciding whether two chains spell the same sub-trie: the same letters,
// the same word ends and equal sub-tries below each letter, whatever the
// order of the letters; jump units are passed through in both chains.
#pragma once

#include <cstdint>
#include <vector>

#include "trie/unit_store.h"

namespace triemill {

// A number for every chain head that two heads share exactly when they
// spell the same sub-trie. The empty chain (0) has class 0. Computed once in
// time linear in the units (plus sorting each chain by letter). Requires
// well-formed chains: distinct letters, children created after parents.
class SubtrieClasses {
 public:
  explicit SubtrieClasses(const UnitStore& store);

  // The class of the chain headed by `head`; `head` is 0 or a chain head of
  // the store the classes were computed for.
  std::int32_t class_of(std::int32_t head) const {
    return head == 0 ? 0 : classes_[static_cast<std::size_t>(head)];
  }

  // Number of distinct classes but the empty chain's.
  std::int32_t count() const { return count_; }

 private:
  std::vector<std::int32_t> classes_;
  std::int32_t count_ = 0;
};

}  // namespace triemill
