// Link fixup ("Updating links"): turns the unit index in every record's
// link into the record number that the serialisation gave that unit.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "common/console.h"
#include "common/limits.h"
#include "common/status.h"
#include "output/record_list.h"
#include "trie/unit_store.h"

namespace triemill {

// Rewrites the links of `records` in order, printing "i of N" for every i
// that is a multiple of kRecordsPerProgressLine. Stops with exit code 3 and the fixup error
// message at the first link to a unit that was never written; the records
// before it are fixed, it and those after it are not.
Status fix_links(const UnitStore& store, RecordList& records, Console& out);

// The fixup's walk over `records`: a progress line "i of N" for every i
// that is a multiple of kRecordsPerProgressLine, then the links of the
// records up to the next one replaced by `number(link)` (see
// RecordList::relink). Returns the first record for which `number` gave a
// negative value, or the count of records.
template <typename Number>
std::size_t relink_with_progress(RecordList& records, Console& out, Number&& number) {
  const std::size_t total = records.size();
  // The end of every progress line, composed once.
  char digits[Console::kMaxDecimalLength];
  std::string tail = " of ";
  tail.append(digits, Console::format_decimal(static_cast<long>(total), digits));
  tail += '\r';
  for (std::size_t first = 0; first < total; first += kRecordsPerProgressLine) {
    out.progress() << static_cast<long>(first) << std::string_view(tail);
    const std::size_t end = std::min(total, first + kRecordsPerProgressLine);
    const std::size_t stop = records.relink(first, end, number);
    if (stop != end) return stop;
  }
  return total;
}

// The widest progress line of the fixup, "i of N" (without its '\r'): a
// trie file has at most kMaxRecords records.
inline constexpr std::size_t kFixupProgressWidth = [] {
  std::size_t digits = 1;
  for (std::uint32_t n = kMaxRecords; n >= 10; n /= 10) ++digits;
  return 2 * digits + std::string_view(" of ").size();
}();
// What clears the last progress line of the fixup: blanks over its width.
inline constexpr std::string_view kClearFixupProgress = "                  \r";
static_assert(kClearFixupProgress.size() == kFixupProgressWidth + 1);

}  // namespace triemill
