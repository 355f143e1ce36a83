// Trie building: reads the word list piece by piece and inserts every word
// into the units, creating units at the end of the store, linking them into
// chains in order of first appearance, marking word ends and folding each
// word's suffixes into the hashes of the units it passes through.
#pragma once

#include <cstdint>
#include <string>

#include "common/console.h"
#include "common/limits.h"
#include "common/status.h"
#include "format/word_reader.h"
#include "trie/unit_store.h"

namespace triemill {

// Reads every piece from `reader`, inserts its word and prints the
// progress and the closing count. `list_name` names the list in a read
// error. Words shorter than 2 bytes are not stored. With verbosity > 1
// prints "processing <word>" for each word stored. Fails with exit code 2
// when a unit beyond index `max_unit_index` (kMaxUnitIndex, or
// kMaxLargeUnitIndex with --large) would be needed (the units made so far
// stay), with exit code 1 when a chain walk finds a damaged chain, on a
// read error, and when the list stores no word at all.
Status build_trie(WordReader& reader, const std::string& list_name, UnitStore& store, int verbosity,
                  Console& out, std::int32_t max_unit_index = kMaxUnitIndex);

}  // namespace triemill
