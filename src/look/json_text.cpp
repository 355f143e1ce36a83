/*
 * Writes JSON straight to the console, with nothing buffered. Each member method first calls
 * key(), which sets the comma and the name, and then writes its value; names and string values
 * share one escaping routine.
 */
#include "look/json_text.h"

#include <cstdint>

namespace triemill::look {
namespace {

// The length of the valid UTF-8 sequence at the start of `s` (shortest
// form, no surrogates, at most U+10FFFF), 0 when there is none.
std::size_t utf8_length(std::string_view s) {
  const auto b = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  const std::uint8_t c = b(0);
  std::size_t n;
  std::uint32_t min;
  std::uint32_t cp;
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2, min = 0x80, cp = c & 0x1Fu;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3, min = 0x800, cp = c & 0x0Fu;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4, min = 0x10000, cp = c & 0x07u;
  } else {
    return 0;
  }
  if (s.size() < n) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(k) & 0xC0u) != 0x80u) return 0;
    cp = (cp << 6) | (b(k) & 0x3Fu);
  }
  // E0 80 80 decodes to 0, below the 0x800 that three bytes must reach, and ED A0 80 to the
  // surrogate 0xD800; both are refused.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

void escape(Console& out, std::uint8_t c) {
  out << "\\u00";
  out.hex(c, 2);
}

}  // namespace

void write_json_string(Console& out, std::string_view text) {
  out << '"';
  while (!text.empty()) {
    const auto c = static_cast<std::uint8_t>(text[0]);
    if (c == '"' || c == '\\') {
      out << '\\' << static_cast<char>(c);
      text.remove_prefix(1);
      continue;
    }
    if (c < 0x20 || c == 0x7F) {
      escape(out, c);
      text.remove_prefix(1);
      continue;
    }
    const std::size_t n = utf8_length(text);
    // Only one byte is dropped, so that valid text right after it survives: C3 followed by "A"
    // gives an escape for C3 and then a plain A.
    if (n == 0) {
      escape(out, c);
      text.remove_prefix(1);
      continue;
    }
    out << text.substr(0, n);
    text.remove_prefix(n);
  }
  out << '"';
}

void JsonObject::key(std::string_view name) {
  if (!first_) out_ << ", ";
  first_ = false;
  write_json_string(out_, name);
  out_ << ": ";
}

void JsonObject::number(std::string_view name, long value) {
  key(name);
  out_ << value;
}

void JsonObject::tenths(std::string_view name, long value) {
  key(name);
  // The sign is written apart because the division loses it: -5 would have a whole part of 0, and
  // comes out as -0.5.
  if (value < 0) {
    out_ << '-';
    value = -value;
  }
  out_ << value / 10 << '.' << value % 10;
}

void JsonObject::boolean(std::string_view name, bool value) {
  key(name);
  out_ << (value ? "true" : "false");
}

void JsonObject::null(std::string_view name) {
  key(name);
  out_ << "null";
}

void JsonObject::strings(std::string_view name, const std::vector<std::string>& values) {
  key(name);
  out_ << '[';
  for (std::size_t k = 0; k < values.size(); ++k) {
    if (k > 0) out_ << ", ";
    write_json_string(out_, values[k]);
  }
  out_ << ']';
}

}  // namespace triemill::look
