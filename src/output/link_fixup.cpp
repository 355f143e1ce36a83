#include "output/link_fixup.h"

#include <string>

namespace triemill {

Status fix_links(const UnitStore& store, std::vector<TrieRecord>& records, Console& out) {
  const long total = static_cast<long>(records.size());
  for (long i = 0; i < total; ++i) {
    if (i % 64 == 0) out.progress() << i << " of " << total << '\r';
    TrieRecord& r = records[static_cast<std::size_t>(i)];
    const std::int32_t unit = static_cast<std::int32_t>(r.link);
    if (!store.contains(unit) || store.new_index(unit) == -1) {
      const char unit_letter = store.contains(unit) ? static_cast<char>(store.letter(unit)) : ' ';
      std::string m = "\nFixup error at unit " + std::to_string(unit) + " ('";
      m += unit_letter;
      m += "' alt of " + std::to_string(i) + " '";
      m += static_cast<char>(r.letter);
      m += "')\n";
      return Failure{kExitFixup, std::move(m)};
    }
    r.link = static_cast<std::uint32_t>(store.new_index(unit));
  }
  return std::nullopt;
}

}  // namespace triemill
