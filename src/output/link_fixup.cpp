#include "output/link_fixup.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

namespace triemill {
namespace {

Failure fixup_error(const UnitStore& store, std::int32_t unit, long record, std::uint8_t letter) {
  const char unit_letter = store.contains(unit) ? static_cast<char>(store.letter(unit)) : ' ';
  std::string m = "\nFixup error at unit " + std::to_string(unit) + " ('";
  m += unit_letter;
  m += "' alt of " + std::to_string(record) + " '";
  m += static_cast<char>(letter);
  m += "')\n";
  return Failure{kExitFixup, std::move(m)};
}

}  // namespace

Status fix_links(const UnitStore& store, RecordList& records, Console& out) {
  const long total = static_cast<long>(records.size());
  // The end of every progress line, composed once.
  char digits[Console::kMaxDecimalLength];
  std::string tail = " of ";
  tail.append(digits, Console::format_decimal(total, digits));
  tail += '\r';
  const auto number = [&store](std::uint32_t link) {
    const std::int32_t unit = static_cast<std::int32_t>(link);
    return store.contains(unit) ? store.new_index(unit) : -1;
  };
  // A progress line, then the records up to the next one.
  constexpr long kStep = static_cast<long>(kRecordsPerProgressLine);
  for (long first = 0; first < total; first += kStep) {
    out.progress() << first << std::string_view(tail);
    const std::size_t end = static_cast<std::size_t>(std::min(total, first + kStep));
    const std::size_t stop = records.relink(static_cast<std::size_t>(first), end, number);
    if (stop != end) {
      return fixup_error(store, static_cast<std::int32_t>(records.link(stop)),
                         static_cast<long>(stop), records.letter(stop));
    }
  }
  return std::nullopt;
}

}  // namespace triemill
