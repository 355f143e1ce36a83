// Trie building: reads the word list piece by piece and inserts every word
// into the units, creating units at the end of the store, linking them into
// chains in order of first appearance, marking word ends and folding each
// word's suffixes into the hashes of the units it passes through.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/console.h"
#include "common/limits.h"
#include "common/status.h"
#include "trie/unit_store.h"
#include "format/word_reader.h"

namespace triemill {

// Inserts one word (bytes as read, without its line end) into `store`: the
// step of build_trie() on its own, for tests (the program builds through
// build_trie(), which keeps what it learns from one word for the next).
// Words shorter than 2 bytes are not stored. With verbosity > 1 prints
// "processing <word>". Fails with exit code 2 when a unit beyond index
// `max_unit_index` (kMaxUnitIndex, or kMaxLargeUnitIndex with --large)
// would be needed (the units made so far stay), and with exit code 1 when
// a chain walk finds a damaged chain.
Status insert_word(std::string_view word, UnitStore& store, int verbosity, Console& out,
                   std::int32_t max_unit_index = kMaxUnitIndex);

// Reads every piece from `reader`, inserts its word and prints the
// progress and the closing count. `list_name` names the list in a read
// error. Fails as insert_word does, with exit code 1 on a read error, and
// with exit code 1 when the list stores no word at all.
Status build_trie(WordReader& reader, const std::string& list_name, UnitStore& store,
                  int verbosity, Console& out, std::int32_t max_unit_index = kMaxUnitIndex);

}  // namespace triemill
