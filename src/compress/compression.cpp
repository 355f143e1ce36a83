#include "compress/compression.h"

#include <cstdint>
#include <vector>

#include "compress/candidate_index.h"
#include "compress/compression_progress.h"
#include "compress/subtrie_compare.h"

namespace triemill {
namespace {

// Whether unit `u` is skipped as a merge candidate: a jump, a unit with
// nothing folded in, or one into which a single one-letter suffix went.
bool never_merges(const Unit& u) {
  return u.letter == 0 || u.hash == 0 || (u.hash >= 0x01000000u && u.hash <= 0x010000FFu);
}

// Marks as cut off every unit reachable through child and alt links from
// `start`, stopping at units marked already (whatever hangs below those
// was marked with them).
void cut_off(const UnitStore& store, std::int32_t start, std::vector<bool>& cut,
             std::vector<std::int32_t>& pending) {
  pending.clear();
  if (start != 0) pending.push_back(start);
  while (!pending.empty()) {
    const std::int32_t i = pending.back();
    pending.pop_back();
    if (cut[static_cast<std::size_t>(i)]) continue;
    cut[static_cast<std::size_t>(i)] = true;
    const Unit& u = store[i];
    if (u.child != 0) pending.push_back(u.child);
    if (u.alt != 0 && u.letter != 0) pending.push_back(u.alt);
  }
}

}  // namespace

Status compress_trie(UnitStore& store, Console& out, CompressionCounts& counts) {
  const std::int32_t n = store.count();

  const SubtrieClasses classes(store);
  CandidateIndex index;
  std::vector<bool> cut(static_cast<std::size_t>(n), false);
  std::vector<std::int32_t> pending;
  CompressionProgress progress(out, n);

  if (n > 0 && !never_merges(store[0])) index.append(store[0].hash, classes.class_of(store[0].child), 0, false);
  for (std::int32_t i = 1; i < n; ++i) {
    progress.print(out, i);
    const Unit& unit = store[i];
    if (never_merges(unit)) continue;
    const std::uint32_t hash = unit.hash;
    const std::int32_t own_class = classes.class_of(unit.child);
    const bool own_cut = cut[static_cast<std::size_t>(i)];

    const CandidateIndex::Choice choice = index.choose(hash, own_class, own_cut);
    counts.conflicts += choice.conflicts;
    if (choice.winner >= 0) {
      ++counts.reduced;
      if (unit.child == 0) {
        progress.finish(out);
        return fail("SHIT\n");
      }
      const std::int32_t head = unit.child;
      Unit& jump = store[head];
      const Unit old = jump;
      jump.alt = store[choice.winner].child;
      jump.letter = 0;
      jump.flags = 0;
      jump.child = 0;
      jump.hash = 0;
      cut_off(store, old.alt, cut, pending);
      cut_off(store, old.child, cut, pending);
    }
    index.append(hash, own_class, i, own_cut);
  }
  progress.finish(out);
  return std::nullopt;
}

}  // namespace triemill
