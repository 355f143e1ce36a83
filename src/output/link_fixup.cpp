/*
 * Turns the unit indices in record links into record numbers, leaving the walk to
 * relink_with_progress and making a failure message of an early stop.
 */
#include "output/link_fixup.h"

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
  // A negative result stops the walk, so a link to a unit outside the store ends it without
  // new_index being asked.
  const auto number = [&store](std::uint32_t link) {
    const std::int32_t unit = static_cast<std::int32_t>(link);
    return store.contains(unit) ? store.new_index(unit) : -1;
  };
  const std::size_t stop = relink_with_progress(records, out, number);
  if (stop == records.size()) return std::nullopt;
  // The record at `stop` was not rewritten, so its link still holds the unit index to report.
  return fixup_error(store, static_cast<std::int32_t>(records.link(stop)), static_cast<long>(stop),
                     records.letter(stop));
}

}  // namespace triemill
