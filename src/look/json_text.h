// Writing JSON for scripts: one object of numbers, true/false, null,
// strings and arrays of strings, with keys in the order they are added.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/console.h"

namespace triemill::look {

// Appends `text` to `out` as a JSON string. A word is bytes: valid UTF-8
// goes out as it is, quote, backslash and control bytes as escapes, and
// every byte that is not part of valid UTF-8 as \u00XX (the code point of
// the byte's value, as in Latin-1).
void write_json_string(Console& out, std::string_view text);

// One JSON object written to a Console as its members are added, ended by
// finish() with a line feed.
class JsonObject {
 public:
  explicit JsonObject(Console& out) : out_(out) { out_ << '{'; }

  void number(std::string_view key, long value);
  // A number with one decimal, given in tenths (531 is 53.1).
  void tenths(std::string_view key, long value);
  void boolean(std::string_view key, bool value);
  void null(std::string_view key);
  void strings(std::string_view key, const std::vector<std::string>& values);
  void finish() { out_ << "}\n"; }

 private:
  void key(std::string_view name);

  Console& out_;
  bool first_ = true;
};

}  // namespace triemill::look
