#include "compress/compression.h"

#include <cstdint>
#include <vector>

#include "compress/subtrie_compare.h"

namespace triemill {
namespace {

// The candidate units met so far, grouped by hash, each group in index
// order, as lists linked through a per-unit array. A unit's hash never
// changes once the pass has passed it: only the head of a child chain
// turns into a jump, and a child always has a higher index than its parent.
class HashGroups {
 public:
  explicit HashGroups(std::int32_t units) : next_(static_cast<std::size_t>(units), -1) {
    std::size_t capacity = 16;
    while (capacity < static_cast<std::size_t>(units) * 2) capacity *= 2;
    slots_.assign(capacity, Slot{});
    mask_ = capacity - 1;
  }

  // First member of the group of `hash`, or -1.
  std::int32_t first(std::uint32_t hash) const { return slots_[find(hash)].head; }
  // The member after `unit` in its group, or -1.
  std::int32_t next(std::int32_t unit) const { return next_[static_cast<std::size_t>(unit)]; }

  // Appends `unit` (higher than every member so far) to the group of
  // `hash`, which is not 0.
  void append(std::uint32_t hash, std::int32_t unit) {
    Slot& s = slots_[find(hash)];
    s.hash = hash;
    if (s.head < 0) {
      s.head = unit;
    } else {
      next_[static_cast<std::size_t>(s.tail)] = unit;
    }
    s.tail = unit;
  }

 private:
  struct Slot {
    std::uint32_t hash = 0;  // 0 = free: a hash of 0 is never grouped
    std::int32_t head = -1;
    std::int32_t tail = -1;
  };

  std::size_t find(std::uint32_t hash) const {
    std::size_t i = (hash * 0x9E3779B1u) & mask_;
    while (slots_[i].hash != 0 && slots_[i].hash != hash) i = (i + 1) & mask_;
    return i;
  }

  std::vector<std::int32_t> next_;
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
};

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

void print_progress(Console& out, std::int32_t i, long divisor, long long total) {
  const long long r = i / divisor;
  out.progress() << " Processing unit " << static_cast<long>(i) << " ("
      << static_cast<long>(r * r * 100 / total) << "%)\r";
}

}  // namespace

Status compress_trie(UnitStore& store, Console& out, CompressionCounts& counts) {
  const std::int32_t n = store.count();
  const long divisor = n > 10000 ? 100 : 1;
  const long long q = n / divisor;
  const long long total = q * q > 0 ? q * q : 1;

  const SubtrieClasses classes(store);
  HashGroups groups(n);
  std::vector<bool> cut(static_cast<std::size_t>(n), false);
  std::vector<std::int32_t> pending;

  if (n > 0 && !never_merges(store[0])) groups.append(store[0].hash, 0);
  for (std::int32_t i = 1; i < n; ++i) {
    print_progress(out, i, divisor, total);
    const Unit& unit = store[i];
    if (never_merges(unit)) continue;
    const std::uint32_t hash = unit.hash;
    const std::int32_t own_class = classes.class_of(unit.child);
    const bool own_cut = cut[static_cast<std::size_t>(i)];

    for (std::int32_t j = groups.first(hash); j >= 0; j = groups.next(j)) {
      const Unit& candidate = store[j];
      if (classes.class_of(candidate.child) != own_class) {
        ++counts.conflicts;
        continue;
      }
      if (!own_cut && cut[static_cast<std::size_t>(j)]) continue;
      ++counts.reduced;
      if (unit.child == 0) return fail("SHIT\n");
      const std::int32_t head = unit.child;
      Unit& jump = store[head];
      const Unit old = jump;
      jump.alt = candidate.child;
      jump.letter = 0;
      jump.flags = 0;
      jump.child = 0;
      jump.hash = 0;
      cut_off(store, old.alt, cut, pending);
      cut_off(store, old.child, cut, pending);
      break;
    }
    groups.append(hash, i);
  }
  return std::nullopt;
}

}  // namespace triemill
