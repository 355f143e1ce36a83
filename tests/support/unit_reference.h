// Straightforward forms of what the compiler does faster, for the tests to
// hold it against: comparing two sub-tries unit by unit, and reading a
// unit file back into a store.
#pragma once

#include <cstdint>
#include <vector>

#include "trie/unit_store.h"

namespace triemill::testing {

// Whether the chains headed by `a` and `b` (0 = empty chain) spell the
// same sub-trie: the same letters, the same word ends and equal sub-tries
// below each letter, whatever the order of the letters; jump units are
// passed through in both chains. Compares unit by unit, recursively.
bool same_subtrie(const UnitStore& store, std::int32_t a, std::int32_t b);

// The store whose unit file is `bytes` (18 bytes a unit, record numbers
// included); a trailing partial unit is dropped.
UnitStore decode_units(const std::vector<std::uint8_t>& bytes);

}  // namespace triemill::testing
