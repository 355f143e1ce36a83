// How trielook shows a letter byte in messages and drawings.
#pragma once

#include <cstdint>
#include <string>

namespace triemill::look {

// A byte as 0xNN with two lower-case hex digits.
inline std::string hex_byte(std::uint8_t c) {
  static constexpr char kHex[] = "0123456789abcdef";
  return std::string{'0', 'x', kHex[c >> 4], kHex[c & 0xF]};
}

// A printable ASCII letter as itself in single quotes ('a'), any other
// byte as hex_byte shows it.
inline std::string letter_text(std::uint8_t c) {
  if (c > 0x20 && c < 0x7F) return std::string{'\'', static_cast<char>(c), '\''};
  return hex_byte(c);
}

}  // namespace triemill::look
