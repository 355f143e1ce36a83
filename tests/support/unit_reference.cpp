#include "unit_reference.h"

namespace triemill::testing {

bool same_subtrie(const UnitStore& store, std::int32_t a, std::int32_t b) {
  std::int16_t count_a = 0;
  std::int16_t count_b = 0;
  const std::int32_t head_b = b;
  for (std::int32_t ia = a; ia != 0;) {
    const Unit& ua = store[ia];
    if (ua.letter == 0) {
      ia = ua.alt;
      continue;
    }
    ++count_a;
    std::int32_t ib = head_b;
    while (ib != 0 && store[ib].letter != ua.letter) ib = store[ib].alt;
    if (ib == 0) return false;
    const Unit& ub = store[ib];
    if (ua.word_end() != ub.word_end()) return false;
    if (ua.child != 0 && ub.child != 0) {
      if (!same_subtrie(store, ua.child, ub.child)) return false;
    } else if (ua.child != 0 || ub.child != 0) {
      return false;
    }
    ia = ua.alt;
  }
  for (std::int32_t ib = head_b; ib != 0; ib = store[ib].alt) {
    if (store[ib].letter != 0) ++count_b;
  }
  return count_a == count_b;
}

UnitStore decode_units(const std::vector<std::uint8_t>& bytes) {
  UnitStore store;
  const std::size_t n = bytes.size() / Unit::kEncodedLength;
  store.reserve(static_cast<std::int32_t>(n));
  for (std::size_t i = 0; i < n; ++i) store.append(Unit::decode_from(bytes.data() + i * Unit::kEncodedLength));
  for (std::size_t i = 0; i < n; ++i) {
    const std::int32_t record = Unit::new_index_of(bytes.data() + i * Unit::kEncodedLength);
    if (record != -1) store.set_new_index(static_cast<std::int32_t>(i), record);
  }
  return store;
}

}  // namespace triemill::testing
