#include "trie/unit_store.h"

namespace triemill {

std::vector<std::uint8_t> UnitStore::encode() const {
  std::vector<std::uint8_t> bytes(units_.size() * Unit::kEncodedLength);
  std::uint8_t* out = bytes.data();
  for (const Unit& u : units_) {
    u.encode_to(out);
    out += Unit::kEncodedLength;
  }
  return bytes;
}

UnitStore UnitStore::decode(const std::vector<std::uint8_t>& bytes) {
  UnitStore store;
  const std::size_t n = bytes.size() / Unit::kEncodedLength;
  store.units_.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    store.units_.push_back(Unit::decode_from(bytes.data() + i * Unit::kEncodedLength));
  }
  return store;
}

bool UnitStore::save_to(const File& file) const {
  const std::vector<std::uint8_t> bytes = encode();
  return write_all_at(file, bytes.data(), bytes.size(), 0);
}

}  // namespace triemill
