// A small, strict JSON reader for tests that check machine-readable
// output by parsing it: one value, RFC 8259 grammar, nothing after it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace triemill::testing {

struct JsonValue {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };
  Kind kind = Kind::kNull;
  bool boolean = false;
  double number = 0;
  std::string text;               // a string, as UTF-8
  std::vector<JsonValue> items;   // an array's items, or an object's values
  std::vector<std::string> keys;  // an object's keys, in order, one per item

  // The member `key` of an object, or nullptr.
  const JsonValue* find(std::string_view key) const;
};

// Parses `text` as exactly one JSON value (white space around it allowed);
// nothing on any fault: bad syntax, a bad escape, trailing bytes, a
// control byte inside a string, a key given twice.
std::optional<JsonValue> parse_json(std::string_view text);

}  // namespace triemill::testing
