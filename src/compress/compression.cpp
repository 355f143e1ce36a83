#include "compress/compression.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "compress/candidate_index.h"
#include "compress/compression_progress.h"
#include "compress/subtrie_compare.h"
#include "format/unit.h"

namespace triemill {
namespace {

// Whether unit `u` is skipped as a merge candidate: a jump, a unit with
// nothing folded in, or one into which a single one-letter suffix went.
bool never_merges(std::uint8_t letter, std::uint32_t hash) {
  return letter == 0 || hash == 0 || (folded_count(hash) == 1 && mixed_lanes(hash) <= 0xFF);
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
    const std::int32_t child = store.child(i);
    const std::int32_t alt = store.alt(i);
    if (child != 0) pending.push_back(child);
    if (alt != 0 && !store.is_jump(i)) pending.push_back(alt);
  }
}

// Units between two hand-backs of the classes no longer asked for.
constexpr std::int32_t kReleaseUnits = 1 << 15;

// How far ahead of the walk the slots of a unit are asked for: its class
// number at twice the distance, its slots in the index (which need the
// class) at the distance.
constexpr std::int32_t kLookAhead = 8;

// Asks the processor to start loading what the walk needs for the units
// 2 * kLookAhead and kLookAhead after `i`: the loads of the index's slots
// and of the class numbers miss the caches on large lists, and started
// ahead they overlap.
void look_ahead(const UnitStore& store, const SubtrieClasses& classes, const CandidateIndex& index,
                std::int32_t i) {
  const std::int32_t n = store.count();
  if (const std::int32_t far = i + 2 * kLookAhead; far < n) classes.prefetch(store.child(far));
  const std::int32_t near = i + kLookAhead;
  if (near >= n) return;
  const std::uint32_t hash = store.hash(near);
  if (!never_merges(store.letter(near), hash)) {
    index.prefetch(hash, classes.class_of(store.child(near)));
  }
}

}  // namespace

Status compress_trie(UnitStore& store, Console& out, CompressionCounts& counts) {
  const std::int32_t n = store.count();

  std::optional<SubtrieClasses> computed = SubtrieClasses::compute(store);
  if (!computed) return not_enough_memory();
  SubtrieClasses& classes = *computed;
  std::optional<CandidateIndex> created = CandidateIndex::create(classes.count());
  if (!created) return not_enough_memory();
  CandidateIndex& index = *created;
  std::vector<bool> cut(static_cast<std::size_t>(n), false);
  std::vector<std::int32_t> pending;
  CompressionProgress progress(out, n);

  // Unit 0 has no candidate before it: it only joins the index.
  if (n > 0 && !never_merges(store.letter(0), store.hash(0))) {
    index.add(store.hash(0), classes.class_of(store.child(0)), 0, false);
  }
  for (std::int32_t i = 1; i < n; ++i) {
    progress.print(out, i);
    // A unit's child chain lies above it: the classes of the heads below
    // are never asked for again, and their memory goes back as the index
    // grows, so that the two do not add up at the pass's peak.
    if (i % kReleaseUnits == 0) classes.release_below(i);
    const std::uint32_t hash = store.hash(i);
    look_ahead(store, classes, index, i);
    if (never_merges(store.letter(i), hash)) continue;
    const std::int32_t child = store.child(i);
    const std::int32_t own_class = classes.class_of(child);
    const bool own_cut = cut[static_cast<std::size_t>(i)];

    const CandidateIndex::Choice choice = index.add(hash, own_class, i, own_cut);
    counts.conflicts += choice.conflicts;
    if (choice.winner >= 0) {
      ++counts.reduced;
      if (child == 0) {
        progress.finish(out);
        return fail("SHIT\n");
      }
      const std::int32_t head = child;
      const std::int32_t old_alt = store.alt(head);
      const std::int32_t old_child = store.child(head);
      store.make_jump(head, store.child(choice.winner));
      cut_off(store, old_alt, cut, pending);
      cut_off(store, old_child, cut, pending);
    }
  }
  progress.finish(out);
  return std::nullopt;
}

}  // namespace triemill
