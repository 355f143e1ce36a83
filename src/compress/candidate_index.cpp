#include "compress/candidate_index.h"

namespace triemill {

void CandidateIndex::append(std::uint32_t hash, std::int32_t subtrie_class, std::int32_t unit, bool cut) {
  by_hash_.make_room([](const HashSlot& s) { return hash_key(s.hash); });
  HashSlot& h = by_hash_.probe(hash_key(hash), HashMatch{hash});
  if (h.free()) {
    h.hash = hash;
    by_hash_.filled();
  }
  by_class_.make_room([](const ClassSlot& s) { return class_key(s.hash, s.subtrie_class); });
  ClassSlot& c = by_class_.probe(class_key(hash, subtrie_class), ClassMatch{hash, subtrie_class});
  if (c.free()) {
    c.hash = hash;
    c.subtrie_class = subtrie_class;
    c.first = unit;
    c.first_others = h.count;
    by_class_.filled();
  }
  if (!cut && c.open < 0) {
    c.open = unit;
    c.open_others = h.count - c.count;
  }
  ++c.count;
  ++h.count;
}

}  // namespace triemill
