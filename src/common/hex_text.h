// Numbers as hex digits, for listings and messages.
#pragma once

#include <cstdint>
#include <string>

namespace triemill {

enum class HexCase { kLower, kUpper };

// Appends `value` to `out` as at least `width` hex digits, zeros in front.
inline void append_hex(std::string& out, std::uint64_t value, int width,
                       HexCase letters = HexCase::kLower) {
  const char* digits = letters == HexCase::kLower ? "0123456789abcdef" : "0123456789ABCDEF";
  char text[16];
  int n = 0;
  do {
    text[n++] = digits[value & 0xF];
    value >>= 4;
  } while (value != 0);
  for (int i = n; i < width; ++i) out.push_back('0');
  while (n > 0) out.push_back(text[--n]);
}

// `value` as at least `width` hex digits.
inline std::string hex_text(std::uint64_t value, int width, HexCase letters = HexCase::kLower) {
  std::string text;
  append_hex(text, value, width, letters);
  return text;
}

}  // namespace triemill
