/*
 * Dumps the store to the console in one read-only pass, unpacking each unit into a temporary copy.
 */
#include "trie/unit_listing.h"

namespace triemill {

void list_units(const UnitStore& store, Console& out) {
  for (std::int32_t i = 0; i < store.count(); ++i) {
    const Unit u = store[i];
    out.number(i, 3);
    out << ": " << static_cast<char>(u.letter) << (u.word_end() ? '.' : ' ') << ' ';
    out.number(u.child, 3);
    out << ' ';
    out.number(u.alt, 3);
    // The signed cast makes a top byte of 128 or more print negative: 200 shows as -56.
    out << " (" << static_cast<long>(static_cast<std::int8_t>(folded_count(u.hash))) << ' ';
    out.hex(mixed_lanes(u.hash), 6);
    out << ")\n";
  }
}

}  // namespace triemill
