#include "format/unit.h"

namespace triemill {
namespace {

void put32(std::uint8_t* out, std::uint32_t v) {
  out[0] = static_cast<std::uint8_t>(v);
  out[1] = static_cast<std::uint8_t>(v >> 8);
  out[2] = static_cast<std::uint8_t>(v >> 16);
  out[3] = static_cast<std::uint8_t>(v >> 24);
}

std::uint32_t get32(const std::uint8_t* in) {
  return static_cast<std::uint32_t>(in[0]) | static_cast<std::uint32_t>(in[1]) << 8 |
         static_cast<std::uint32_t>(in[2]) << 16 | static_cast<std::uint32_t>(in[3]) << 24;
}

}  // namespace

void Unit::encode_to(std::uint8_t* out, std::int32_t new_index) const {
  out[0] = letter;
  out[1] = flags;
  put32(out + 2, static_cast<std::uint32_t>(child));
  put32(out + 6, static_cast<std::uint32_t>(alt));
  put32(out + 10, static_cast<std::uint32_t>(new_index));
  put32(out + 14, hash);
}

Unit Unit::decode_from(const std::uint8_t* in) {
  Unit u;
  u.letter = in[0];
  u.flags = in[1];
  u.child = static_cast<std::int32_t>(get32(in + 2));
  u.alt = static_cast<std::int32_t>(get32(in + 6));
  u.hash = get32(in + 14);
  return u;
}

std::int32_t Unit::new_index_of(const std::uint8_t* in) { return static_cast<std::int32_t>(get32(in + 10)); }

std::uint32_t update_hash(std::uint32_t hash, std::string_view suffix) {
  const std::uint32_t k = hash_mixing_byte(hash);
  unsigned shift = 0;
  for (char ch : suffix) {
    const std::uint32_t c = static_cast<std::uint8_t>(ch);
    hash ^= ((c ^ k) & 0xFF) << shift;
    hash += 0x01000000u;
    shift += 8;
    if (shift > 16) shift = 0;
  }
  return hash;
}

}  // namespace triemill
