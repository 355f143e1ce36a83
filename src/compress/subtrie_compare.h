// Deciding whether two chains spell the same sub-trie: the same letters,
// the same word ends and equal sub-tries below each letter, whatever the
// order of the letters; jump units are passed through in both chains.
#pragma once

#include <cstdint>
#include <vector>

#include "trie/unit_store.h"

namespace triemill {

// Compares the chains headed by `a` and `b` (0 = empty chain) unit by unit,
// recursively. Changes nothing.
bool same_subtrie(const UnitStore& store, std::int32_t a, std::int32_t b);

// A number for every chain head that two heads share exactly when
// same_subtrie() holds for them: class_of(a) == class_of(b) if and only if
// same_subtrie(a, b). The empty chain (0) has class 0. Computed once in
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

 private:
  std::vector<std::int32_t> classes_;
};

}  // namespace triemill
