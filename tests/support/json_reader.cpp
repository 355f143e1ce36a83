/*
 * Parses JSON by recursive descent over a string_view, with one position that moves forward only.
 * document() calls value(), which looks at one character to choose a parsing method; array() and
 * object() call value() again for what they hold. A method returns false at the first fault and
 * its callers pass that up at once, so a half-filled value never leaves parse_json(). The values
 * passed down must be fresh, because text, items and keys are appended to.
 */
#include "json_reader.h"

#include <cstdint>
#include <cstdlib>

namespace triemill::testing {
namespace {

class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  std::optional<JsonValue> document() {
    JsonValue v;
    if (!value(v, 0)) return std::nullopt;
    skip_space();
    // Whatever the value did not use up is a fault here: of "01" the number takes only the 0, and
    // the 1 left over fails the parse.
    if (p_ != s_.size()) return std::nullopt;
    return v;
  }

 private:
  // Bounds the recursion, and so the stack. The outermost value has depth 0, so 65 arrays inside
  // each other still parse and a 66th fails.
  static constexpr int kMaxDepth = 64;

  void skip_space() {
    while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\t' || s_[p_] == '\n' || s_[p_] == '\r'))
      ++p_;
  }

  bool literal(std::string_view word) {
    // The position never passes the end, so substr() cannot throw; near the end it gives a shorter
    // piece, which does not match.
    if (s_.substr(p_, word.size()) != word) return false;
    p_ += word.size();
    return true;
  }

  bool value(JsonValue& v, int depth) {
    if (depth > kMaxDepth) return false;
    skip_space();
    if (p_ >= s_.size()) return false;
    const char c = s_[p_];
    if (c == '{') return object(v, depth);
    if (c == '[') return array(v, depth);
    if (c == '"') {
      v.kind = JsonValue::Kind::kString;
      return string(v.text);
    }
    if (c == 't' || c == 'f') {
      v.kind = JsonValue::Kind::kBool;
      v.boolean = c == 't';
      return literal(c == 't' ? "true" : "false");
    }
    if (c == 'n') {
      v.kind = JsonValue::Kind::kNull;
      return literal("null");
    }
    // Any other character is left to number(), which rejects what does not start a number, such as
    // the ']' after a trailing comma.
    return number(v);
  }

  bool digits() {
    const std::size_t start = p_;
    while (p_ < s_.size() && s_[p_] >= '0' && s_[p_] <= '9') ++p_;
    return p_ > start;
  }

  bool number(JsonValue& v) {
    const std::size_t start = p_;
    if (p_ < s_.size() && s_[p_] == '-') ++p_;
    // A leading 0 stands alone as the integer part; more digits after it are left for the caller
    // to reject.
    if (p_ < s_.size() && s_[p_] == '0') {
      ++p_;
    } else if (!digits()) {
      return false;
    }
    if (p_ < s_.size() && s_[p_] == '.') {
      ++p_;
      if (!digits()) return false;
    }
    if (p_ < s_.size() && (s_[p_] == 'e' || s_[p_] == 'E')) {
      ++p_;
      if (p_ < s_.size() && (s_[p_] == '+' || s_[p_] == '-')) ++p_;
      if (!digits()) return false;
    }
    v.kind = JsonValue::Kind::kNumber;
    // strtod() needs a terminating NUL, which a string_view does not promise, hence the copy.
    v.number = std::strtod(std::string(s_.substr(start, p_ - start)).c_str(), nullptr);
    return true;
  }

  bool hex4(std::uint32_t& out) {
    // Checked once for all four digits, so the loop can read without looking for the end.
    if (s_.size() - p_ < 4) return false;
    out = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = s_[p_++];
      out <<= 4;
      if (c >= '0' && c <= '9') {
        out |= static_cast<std::uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        out |= static_cast<std::uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        out |= static_cast<std::uint32_t>(c - 'A' + 10);
      } else {
        return false;
      }
    }
    return true;
  }

  // Puts the top bits in the lead byte and six bits in each byte after it: 0xE9 becomes C3 A9, and
  // 0x1F600 becomes F0 9F 98 80.
  static void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  bool escape(std::string& out) {
    if (p_ >= s_.size()) return false;
    const char c = s_[p_++];
    switch (c) {
      case '"':
        out += '"';
        return true;
      case '\\':
        out += '\\';
        return true;
      case '/':
        out += '/';
        return true;
      case 'b':
        out += '\b';
        return true;
      case 'f':
        out += '\f';
        return true;
      case 'n':
        out += '\n';
        return true;
      case 'r':
        out += '\r';
        return true;
      case 't':
        out += '\t';
        return true;
      case 'u':
        break;
      default:
        return false;
    }
    std::uint32_t cp;
    if (!hex4(cp)) return false;
    // A low surrogate is valid only after a high one, which takes it below; met first, it is a
    // fault.
    if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      std::uint32_t low;
      if (!literal("\\u") || !hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
      // Each half carries ten bits. For D83D DE00 that is 0x10000 + (0x3D << 10) + 0x200 =
      // 0x1F600.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    }
    append_utf8(out, cp);
    return true;
  }

  bool string(std::string& out) {
    ++p_;  // the opening quote
    while (p_ < s_.size()) {
      // Unsigned, so that UTF-8 bytes from 0x80 up do not compare as negative and fail the control
      // byte test.
      const auto c = static_cast<unsigned char>(s_[p_]);
      if (c == '"') {
        ++p_;
        return true;
      }
      if (c < 0x20) return false;
      if (c == '\\') {
        ++p_;
        if (!escape(out)) return false;
        continue;
      }
      out += static_cast<char>(c);
      ++p_;
    }
    return false;
  }

  bool array(JsonValue& v, int depth) {
    v.kind = JsonValue::Kind::kArray;
    ++p_;
    skip_space();
    if (p_ < s_.size() && s_[p_] == ']') {
      ++p_;
      return true;
    }
    for (;;) {
      JsonValue item;
      // Runs after a comma too, so "[1,]" fails: a value must follow.
      if (!value(item, depth + 1)) return false;
      v.items.push_back(std::move(item));
      skip_space();
      if (p_ >= s_.size()) return false;
      // The character is consumed before it is tested, so the comma test looks one back.
      if (s_[p_++] == ']') return true;
      if (s_[p_ - 1] != ',') return false;
    }
  }

  bool object(JsonValue& v, int depth) {
    v.kind = JsonValue::Kind::kObject;
    ++p_;
    skip_space();
    if (p_ < s_.size() && s_[p_] == '}') {
      ++p_;
      return true;
    }
    for (;;) {
      skip_space();
      std::string key;
      if (p_ >= s_.size() || s_[p_] != '"' || !string(key)) return false;
      // find() works on the half-built object because its kind is already set, and it sees the
      // keys stored so far.
      if (v.find(key) != nullptr) return false;
      skip_space();
      if (p_ >= s_.size() || s_[p_++] != ':') return false;
      JsonValue member;
      if (!value(member, depth + 1)) return false;
      // Key and value are added together, only after the value has parsed, so that find() can use
      // one index for both lists.
      v.keys.push_back(std::move(key));
      v.items.push_back(std::move(member));
      skip_space();
      if (p_ >= s_.size()) return false;
      if (s_[p_++] == '}') return true;
      if (s_[p_ - 1] != ',') return false;
    }
  }

  std::string_view s_;
  std::size_t p_ = 0;
};

}  // namespace

const JsonValue* JsonValue::find(std::string_view key) const {
  if (kind != Kind::kObject) return nullptr;
  for (std::size_t k = 0; k < keys.size(); ++k) {
    if (keys[k] == key) return &items[k];
  }
  return nullptr;
}

std::optional<JsonValue> parse_json(std::string_view text) { return Parser(text).document(); }

}  // namespace triemill::testing
