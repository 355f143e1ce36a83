// How trielook shows a letter byte in messages and drawings.
#pragma once

#include <cstdint>
#include <string>

#include "common/hex_text.h"

namespace triemill::look {

// A byte as 0xNN with two lower-case hex digits.
inline std::string hex_byte(std::uint8_t c) { return "0x" + hex_text(c, 2); }

// A printable ASCII letter as itself in single quotes ('a'), any other
// byte as hex_byte shows it.
inline std::string letter_text(std::uint8_t c) {
  if (c > 0x20 && c < 0x7F) return std::string{'\'', static_cast<char>(c), '\''};
  return hex_byte(c);
}

}  // namespace triemill::look
