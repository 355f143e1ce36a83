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
  return letter == 0 || !SubtrieClasses::takes_class(hash);
}

// The units cut off from the trie, marked as the walk reaches them. Every
// link but a jump's leads to a higher index (units are made after their
// parents and earlier siblings; only a jump's alt leads back, and it is
// never followed), and a merge cuts off only units above the walk: so a
// unit's cut parents have all been met before it, and a unit met can be
// told at once whether it is cut off when each cut unit met hands the mark
// on to its child and alt. A merge marks the chain rest and the child of
// the head it turns into a jump, whose links it hands on no more.
class CutUnits {
 public:
  explicit CutUnits(std::int32_t units) : cut_(static_cast<std::size_t>(units), false) {}

  // Whether unit `u` is cut off, every unit below it having been met;
  // hands the mark on when it is.
  bool meet(const UnitStore& store, std::int32_t u) {
    if (!cut_[static_cast<std::size_t>(u)]) return false;
    mark(store.child(u));
    if (!store.is_jump(u)) mark(store.alt(u));
    return true;
  }

  // Marks unit `u` (above the walk; 0 for none) as cut off.
  void mark(std::int32_t u) {
    if (u != 0) cut_[static_cast<std::size_t>(u)] = true;
  }

 private:
  std::vector<bool> cut_;
};

// Units between two hand-backs of the marks of jumps no longer asked for.
constexpr std::int32_t kReleaseUnits = 1 << 15;

// How far ahead of the walk a unit's class is taken and its slots in the
// index are asked for: those loads miss the caches on large lists, and
// started ahead they overlap.
constexpr std::int32_t kLookAhead = 8;
// The classes taken ahead, by unit index modulo kAheadSlots.
constexpr std::uint32_t kAheadSlots = 16;
static_assert(kAheadSlots > kLookAhead);

// The walk's classes: asked for or taken from `classes` kLookAhead units
// ahead of the walk, in the units' order, for the units they were kept
// for. Those on the stack are
// the units takes_class() picks by their hash as trie building left it; a
// merge turns a unit above the walk into a jump and clears its hash, so
// the jumps made from units that had a class are marked.
class WalkClasses {
 public:
  explicit WalkClasses(SubtrieClasses& classes) : classes_(classes) {}

  // Room for the marks of `units` units, when some classes are on the
  // stack; false when it cannot be had.
  bool allocate(std::int32_t units) {
    return classes_.by_index_below() >= units || jumped_.allocate(units, 1);
  }

  // Takes the class of unit `u` when it has one, the units below having
  // been met, and asks for its slots in `index` when it can merge.
  void meet(const UnitStore& store, const CandidateIndex& index, std::int32_t u) {
    const std::uint32_t hash = store.hash(u);
    const std::uint8_t letter = store.letter(u);
    if (u < classes_.by_index_below()) {
      if (never_merges(letter, hash)) return;
      const std::int32_t c = classes_.class_of(store.child(u));
      ahead_[static_cast<std::uint32_t>(u) % kAheadSlots] = c;
      index.prefetch(hash, c);
      return;
    }
    if (!SubtrieClasses::takes_class(hash) && (letter != 0 || jumped_.get(u) == 0)) return;
    const std::int32_t c = classes_.next();
    ahead_[static_cast<std::uint32_t>(u) % kAheadSlots] = c;
    if (!never_merges(letter, hash)) index.prefetch(hash, c);
  }

  // The class of unit `u`, met and able to merge.
  std::int32_t of(std::int32_t u) const {
    return ahead_[static_cast<std::uint32_t>(u) % kAheadSlots];
  }

  // Before unit `u` becomes a jump, the walk being at unit `at` (below).
  void jumping(const UnitStore& store, std::int32_t u, std::int32_t at) {
    if (u > at + kLookAhead && u >= classes_.by_index_below() &&
        SubtrieClasses::takes_class(store.hash(u))) {
      jumped_.set_zeroed(u, 1);
    }
  }

  // Gives back the marks and classes of the units below `u`, never asked
  // for again.
  void release_below(std::int32_t u) {
    if (u > classes_.by_index_below()) jumped_.release_below(u);
    classes_.release_below(u);
  }

 private:
  SubtrieClasses& classes_;
  PackedNumbers jumped_;
  std::int32_t ahead_[kAheadSlots] = {};
};

}  // namespace

Status compress_trie(UnitStore& store, Console& out, CompressionCounts& counts) {
  const std::int32_t n = store.count();

  std::optional<SubtrieClasses> computed = SubtrieClasses::compute(store);
  if (!computed) return not_enough_memory();
  std::optional<CandidateIndex> created = CandidateIndex::create(computed->count());
  if (!created) return not_enough_memory();
  CandidateIndex& index = *created;
  WalkClasses classes(*computed);
  if (!classes.allocate(n)) return not_enough_memory();
  CutUnits cut(n);
  CompressionProgress progress(out, n);

  for (std::int32_t u = 0; u < n && u <= kLookAhead; ++u) classes.meet(store, index, u);
  // Unit 0 has no candidate before it: it only joins the index.
  if (n > 0 && !never_merges(store.letter(0), store.hash(0))) {
    index.add(store.hash(0), classes.of(0), 0, false);
  }
  for (std::int32_t i = 1; i < n; ++i) {
    progress.print(out, i);
    if (i % kReleaseUnits == 0) classes.release_below(i);
    if (const std::int32_t ahead = i + kLookAhead; ahead < n) classes.meet(store, index, ahead);
    const bool own_cut = cut.meet(store, i);
    const std::uint32_t hash = store.hash(i);
    if (never_merges(store.letter(i), hash)) continue;
    const std::int32_t child = store.child(i);
    const std::int32_t own_class = classes.of(i);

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
      classes.jumping(store, head, i);
      store.make_jump(head, store.child(choice.winner));
      cut.mark(old_alt);
      cut.mark(old_child);
    }
  }
  progress.finish(out);
  return std::nullopt;
}

}  // namespace triemill
