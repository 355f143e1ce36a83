#include "compress/candidate_index.h"

namespace triemill {

void CandidateIndex::append(std::uint32_t hash, std::int32_t subtrie_class, std::int32_t unit) {
  const std::int32_t m = static_cast<std::int32_t>(members_.size());
  by_hash_.make_room([](const HashSlot& s) { return hash_key(s.hash); });
  HashSlot& s = by_hash_.probe(hash_key(hash), HashMatch{hash});
  if (s.free()) {
    s.hash = hash;
    s.first_class = subtrie_class;
    by_hash_.filled();
  }
  members_.push_back(Member{unit, -1, s.count++});
  List* list = &s.list;
  if (s.first_class != subtrie_class) {
    by_class_.make_room([](const ClassSlot& c) { return class_key(c.hash, c.subtrie_class); });
    ClassSlot& c = by_class_.probe(class_key(hash, subtrie_class), ClassMatch{hash, subtrie_class});
    if (c.free()) {
      c.hash = hash;
      c.subtrie_class = subtrie_class;
      by_class_.filled();
    }
    list = &c.list;
  }
  if (list->head < 0) {
    list->head = m;
  } else {
    members_[static_cast<std::size_t>(list->tail)].next = m;
  }
  list->tail = m;
}

}  // namespace triemill
