// Little-endian numbers in byte buffers: every file format of the
// programs stores its numbers low byte first, and the word reader's
// eight-byte scan needs the first byte in the lowest bits. On a
// little-endian machine each is one memcpy.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace triemill {

// The `width` bytes at `in` as a little-endian number (width 1 to 8).
template <std::size_t width>
inline std::uint64_t load_le(const std::uint8_t* in) {
  static_assert(width >= 1 && width <= 8);
  std::uint64_t v = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&v, in, width);
  } else {
    for (std::size_t k = width; k-- > 0;) v = (v << 8) | in[k];
  }
  return v;
}

// Writes the low `width` bytes of `v` to `out`, low byte first.
template <std::size_t width>
inline void store_le(std::uint8_t* out, std::uint64_t v) {
  static_assert(width >= 1 && width <= 8);
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, &v, width);
  } else {
    for (std::size_t k = 0; k < width; ++k) out[k] = static_cast<std::uint8_t>(v >> (8 * k));
  }
}

inline std::uint16_t load_le16(const std::uint8_t* in) {
  return static_cast<std::uint16_t>(load_le<2>(in));
}
inline std::uint32_t load_le24(const std::uint8_t* in) {
  return static_cast<std::uint32_t>(load_le<3>(in));
}
inline std::uint32_t load_le32(const std::uint8_t* in) {
  return static_cast<std::uint32_t>(load_le<4>(in));
}
inline std::uint64_t load_le64(const std::uint8_t* in) { return load_le<8>(in); }

inline void store_le16(std::uint8_t* out, std::uint16_t v) { store_le<2>(out, v); }
inline void store_le24(std::uint8_t* out, std::uint32_t v) { store_le<3>(out, v); }
inline void store_le32(std::uint8_t* out, std::uint32_t v) { store_le<4>(out, v); }
inline void store_le64(std::uint8_t* out, std::uint64_t v) { store_le<8>(out, v); }

}  // namespace triemill
