// How the compiler reads the bytes of a word list: as DOS text, ended by
// the end-of-text byte, with letters compared and stored lower-cased.
// Every reader of word lists and trie files takes these from here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace triemill {

// Ends a DOS text: it and every byte after it are not read.
inline constexpr char kEndOfText = 0x1A;

// Lower-cases a word byte: only A-Z change; every other byte is a letter
// of its own.
inline std::uint8_t lower_letter(std::uint8_t c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<std::uint8_t>(c + 0x20) : c;
}

// Lower-cases the `length` bytes at `word` as lower_letter does.
inline void lower_word(char* word, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    word[i] = static_cast<char>(lower_letter(static_cast<std::uint8_t>(word[i])));
  }
}
inline void lower_word(std::string& word) { lower_word(word.data(), word.size()); }

}  // namespace triemill
