// Reading UTF-8 one character at a time, by the rules glibc's decoder
// applies: complete, shortest-form encodings of Unicode scalar values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace triemill {

inline bool is_utf8_continuation(std::uint8_t b) { return (b & 0xC0) == 0x80; }

// The character that the UTF-8 bytes at the start of `s` encode, or -1
// when they are not a complete, shortest-form encoding of a Unicode scalar
// value.
inline long decode_utf8(std::string_view s) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  if (s.empty()) return -1;
  const std::uint8_t lead = byte(0);
  std::size_t length = 0;
  long smallest = 0;
  long value = 0;
  if (lead < 0x80) return lead;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, smallest = 0x80, value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, smallest = 0x800, value = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, smallest = 0x10000, value = lead & 0x07;
  } else {
    return -1;
  }
  if (s.size() < length) return -1;
  for (std::size_t k = 1; k < length; ++k) {
    if (!is_utf8_continuation(byte(k))) return -1;
    value = (value << 6) | (byte(k) & 0x3F);
  }
  if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return -1;
  return value;
}

// How many bytes UTF-8 takes for the character `c` (a scalar value).
inline std::size_t utf8_length(long c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

// The offset of the first byte of `s` that does not begin a valid UTF-8
// character, or s.size() when all of it is valid.
inline std::size_t first_invalid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    if (static_cast<std::uint8_t>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    const long c = decode_utf8(s.substr(i));
    if (c < 0) return i;
    i += utf8_length(c);
  }
  return i;
}

}  // namespace triemill
