/*
 * Creates the index and handles the pairs that add() cannot settle from the class's own slot. A
 * unit that is cut off may merge into the pair's first member, while one still in the trie needs
 * the first member not cut off.
 */
#include "compress/candidate_index.h"

#include <new>

namespace triemill {

std::optional<CandidateIndex> CandidateIndex::create(std::int32_t classes) {
  CandidateIndex index;
  try {
    index.by_class_.resize(static_cast<std::size_t>(classes) + 1);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  index.by_hash_.reserve(static_cast<std::size_t>(classes));
  return index;
}

CandidateIndex::Choice CandidateIndex::add_to_pair(std::uint32_t hash, std::int32_t subtrie_class,
                                                   std::int32_t unit, bool cut,
                                                   std::int32_t before) {
  spilled_.make_room([](const PairSlot& s) { return pair_key(s.hash, s.subtrie_class); });
  PairSlot& p = spilled_.probe(pair_key(hash, subtrie_class), PairMatch{hash, subtrie_class});
  if (p.free()) {
    p = PairSlot{hash, subtrie_class, unit, before, cut ? -1 : unit, before, 1};
    spilled_.filled();
    return {-1, before};
  }
  Choice choice;
  if (cut) {
    choice = {p.first, p.first_others};
  } else if (p.open >= 0) {
    choice = {p.open, p.open_others};
  } else {
    p.open = unit;
    // Both counts leave out this unit: with 5 earlier members of the hash, 2 of them in this pair,
    // 3 are conflicts.
    p.open_others = before - p.count;
    choice = {-1, p.open_others};
  }
  ++p.count;
  return choice;
}

}  // namespace triemill
