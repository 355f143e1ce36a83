// The words a compile stores, worked out from the reading rules alone and
// independently of the program's reader, for end-to-end tests.
#pragma once

#include <set>
#include <string>

namespace triemill::testing {

// The words of `text`: lines, CR dropped, 0x1A ends the text, pieces of
// at most 77 bytes with the line feed counted, a byte 0 ends a word, only
// A-Z lower-cased, and words of fewer than two bytes not stored.
inline std::set<std::string> words_by_reading_rules(const std::string& text) {
  std::set<std::string> words;
  std::string piece;
  const auto take = [&] {
    std::string w = piece.substr(0, piece.find_first_of(std::string("\n\0", 2)));
    for (char& c : w) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    if (w.size() >= 2) words.insert(w);
    piece.clear();
  };
  for (char c : text) {
    if (c == '\x1a') break;
    if (c == '\r') continue;
    piece.push_back(c);
    if (c == '\n' || piece.size() == 77) take();
  }
  if (!piece.empty()) take();
  return words;
}

}  // namespace triemill::testing
