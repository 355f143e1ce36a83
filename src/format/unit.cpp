/*
 * Writes a unit field by field, so the struct's padding stays out of the bytes.
 */
#include "format/unit.h"

#include "common/little_endian.h"

namespace triemill {

// A `new_index` of -1 comes out as four 0xFF bytes.
void Unit::encode_to(std::uint8_t* out, std::int32_t new_index) const {
  out[0] = letter;
  out[1] = flags;
  store_le32(out + 2, static_cast<std::uint32_t>(child));
  store_le32(out + 6, static_cast<std::uint32_t>(alt));
  store_le32(out + 10, static_cast<std::uint32_t>(new_index));
  store_le32(out + 14, hash);
}

}  // namespace triemill
