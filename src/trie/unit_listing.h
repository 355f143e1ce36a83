// The diagnostic listing of every unit, in index order.
#pragma once

#include "common/console.h"
#include "trie/unit_store.h"

namespace triemill {

// Prints one line per unit: "%.3ld: %c%c %.3ld %.3ld (%ld %.6lx)\n" with
// the index, the letter byte as it is (0 for a jump), '.' for a word end or
// a blank, child, alt, the hash's top byte read as a signed byte and its
// low 24 bits in lower-case hex.
void list_units(const UnitStore& store, Console& out);

}  // namespace triemill
