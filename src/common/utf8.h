// The UTF-8 rules, by which glibc's decoder reads: a character is a
// complete, shortest-form encoding of a Unicode scalar value (at most
// U+10FFFF, no surrogates). Every reader of UTF-8 in the programs takes
// them from here: decode_utf8 for a whole text, Utf8Scan for one that
// comes in pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace triemill {

// What the byte that begins a sequence tells of it.
struct Utf8Lead {
  int length;     // bytes in the sequence, the lead's included; 0 when it begins none
  long smallest;  // the least value that length may encode: less is an overlong form
  long value;     // the value's bits that the lead holds
};

// The sequence that `lead` begins. C0 and C1 begin only overlong forms,
// F5 and above only values beyond U+10FFFF; continuation bytes begin none.
inline Utf8Lead utf8_lead(std::uint8_t lead) {
  if (lead < 0x80) return {1, 0, lead};
  if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, lead & 0x1F};
  if (lead >= 0xE0 && lead <= 0xEF) return {3, 0x800, lead & 0x0F};
  if (lead >= 0xF0 && lead <= 0xF4) return {4, 0x10000, lead & 0x07};
  return {0, 0, 0};
}

inline bool is_utf8_continuation(std::uint8_t b) { return (b & 0xC0) == 0x80; }

// `value` with the bits of the continuation byte `b` added.
inline long add_utf8_continuation(long value, std::uint8_t b) { return (value << 6) | (b & 0x3F); }

// Whether `value`, decoded from a sequence whose lead gave `smallest`, is
// a character: in its shortest form, a scalar value.
inline bool is_utf8_character(long value, long smallest) {
  return value >= smallest && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF);
}

// The character that the UTF-8 bytes at the start of `s` encode, or -1
// when they are not a character by the rules above.
inline long decode_utf8(std::string_view s) {
  if (s.empty()) return -1;
  const Utf8Lead lead = utf8_lead(static_cast<std::uint8_t>(s[0]));
  if (lead.length == 0 || s.size() < static_cast<std::size_t>(lead.length)) return -1;
  long value = lead.value;
  for (int k = 1; k < lead.length; ++k) {
    const auto b = static_cast<std::uint8_t>(s[static_cast<std::size_t>(k)]);
    if (!is_utf8_continuation(b)) return -1;
    value = add_utf8_continuation(value, b);
  }
  return is_utf8_character(value, lead.smallest) ? value : -1;
}

// How many bytes UTF-8 takes for the character `c` (a scalar value).
inline std::size_t utf8_length(long c) {
  return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

// The first byte from 0x80 up in [p, end), or `end`: ASCII is skipped
// sixteen bytes at a time where the processor allows it.
inline const unsigned char* first_non_ascii(const unsigned char* p, const unsigned char* end) {
#if defined(__SSE2__)
  while (end - p >= 16) {
    const int high = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    if (high != 0) return p + __builtin_ctz(static_cast<unsigned>(high));
    p += 16;
  }
#endif
  while (p < end && *p < 0x80) ++p;
  return p;
}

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
