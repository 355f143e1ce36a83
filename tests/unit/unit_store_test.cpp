// The unit store as it grows: units keep every field when the store moves
// to more room, when it fills its reserve exactly, and when the room made
// ready ahead of the units is given back and then used again; a copy holds
// the same units and changes apart from its original.
#include "trie/unit_store.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "format/unit.h"

namespace triemill {
namespace {

// A unit whose fields all depend on `i`, so that a unit lost, moved or
// cleared shows.
Unit numbered_unit(std::int32_t i) {
  Unit u;
  u.letter = static_cast<std::uint8_t>(1 + i % 255);
  u.flags = i % 3 == 0 ? Unit::kWordEnd : 0;
  u.child = (i * 7 + 1) & ((1 << UnitStore::kLinkBits) - 1);
  u.alt = (i * 13 + 5) & ((1 << UnitStore::kLinkBits) - 1);
  u.hash = static_cast<std::uint32_t>(i) * 2654435761u;
  return u;
}

TEST(UnitStoreGrowth, UnitsKeepTheirFieldsWhateverTheRoom) {
  struct Case {
    const char* name;
    std::int32_t reserved;  // 0: no reserve
    std::int32_t before;    // units appended before the spare room is given back
    std::int32_t after;     // units appended after that
  };
  const Case cases[] = {
      {"no reserve: the store moves as it fills", 0, 100, 0},
      {"a small reserve outgrown many times over", 10, 30000, 0},
      {"the reserve filled exactly", 20000, 20000, 0},
      {"the reserve outgrown by one unit", 20000, 20001, 0},
      {"appending goes on after the spare room went back", 50000, 12345, 20000},
      {"and past the reserve", 5000, 4321, 9000},
      {"spare room given back before any unit", 1000, 0, 1500},
      {"many stretches of a large reserve, before and after", 300000, 100001, 90000},
  };
  for (const Case& c : cases) {
    UnitStore store;
    if (c.reserved > 0) store.reserve(c.reserved);
    for (std::int32_t i = 0; i < c.before; ++i)
      ASSERT_EQ(store.append(numbered_unit(i)), i) << c.name;
    store.release_spare();
    for (std::int32_t i = c.before; i < c.before + c.after; ++i) {
      ASSERT_EQ(store.append(numbered_unit(i)), i) << c.name;
    }
    store.release_spare();
    ASSERT_EQ(store.count(), c.before + c.after) << c.name;
    for (std::int32_t i = 0; i < store.count(); ++i) {
      ASSERT_EQ(store[i], numbered_unit(i)) << c.name << ", unit " << i;
    }
  }
}

TEST(UnitStoreGrowth, CopiesHoldTheUnitsAndChangeApart) {
  for (const std::int32_t units : {0, 1, 511, 512, 70000}) {
    UnitStore original;
    for (std::int32_t i = 0; i < units; ++i) original.append(numbered_unit(i));
    UnitStore copy = original;
    UnitStore assigned;
    assigned.append(numbered_unit(99));
    assigned = copy;
    ASSERT_EQ(copy.count(), units);
    ASSERT_EQ(assigned.count(), units);
    for (std::int32_t i = 0; i < units; ++i) {
      ASSERT_EQ(copy[i], numbered_unit(i)) << units << " units, unit " << i;
      ASSERT_EQ(assigned[i], numbered_unit(i)) << units << " units, unit " << i;
    }
    // Changed and grown, the copy leaves the original as it was.
    if (units > 0) copy.set_hash(units - 1, 12345);
    copy.append(numbered_unit(units + 1));
    const UnitStore moved = std::move(copy);
    ASSERT_EQ(moved.count(), units + 1);
    ASSERT_EQ(original.count(), units);
    for (std::int32_t i = 0; i < units; ++i) {
      ASSERT_EQ(original[i], numbered_unit(i)) << units << " units, unit " << i;
    }
  }
}

}  // namespace
}  // namespace triemill
