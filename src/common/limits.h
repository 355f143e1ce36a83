// The limits of the tries the compiler builds and of the files it writes.
// Every other file takes them from here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

namespace triemill {

// The most bytes of one piece of a word list, its line feed included: a
// longer line is read as several pieces, so no stored word is longer.
inline constexpr std::size_t kMaxPieceLength = 77;

// The highest unit index made by default: at most 520,001 units (trie
// nodes before sharing). A list that needs more stops with "dictionary is
// too large" and exit code 2, unless --large is given.
inline constexpr std::int32_t kMaxUnitIndex = 520000;

// The highest unit index made with --large: unit i lies at byte 18 * i of
// the unit file, and every unit there, its last byte included, stays
// within a signed 32-bit offset.
inline constexpr std::int32_t kMaxLargeUnitIndex = 119304646;

// The most records a trie file holds: its links are 20-bit record numbers
// (0 to kMaxRecords - 1).
inline constexpr std::uint32_t kMaxRecords = 1u << 20;

// The highest unit index a run may make.
constexpr std::int32_t max_unit_index(bool large) {
  return large ? kMaxLargeUnitIndex : kMaxUnitIndex;
}

// The compression progress works out (i / 100)^2 * 100 in 64 bits.
static_assert((static_cast<std::int64_t>(kMaxLargeUnitIndex) / 100) *
                  (static_cast<std::int64_t>(kMaxLargeUnitIndex) / 100) * 100 <
              std::numeric_limits<std::int64_t>::max() / 2);
// Every unit index of the default limit fits a link of the trie file, so
// that the file can hold the links before the fixup.
static_assert(static_cast<std::uint32_t>(kMaxUnitIndex) < kMaxRecords);

}  // namespace triemill
