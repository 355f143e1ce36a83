// Reads a word list as DOS text, in the pieces the compiler inserts:
// carriage returns are dropped wherever they stand, a byte 0x1A ends the
// text, and a piece holds at most 77 characters, its line feed included.
// A longer line therefore arrives as several pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_io.h"

namespace triemill {

inline constexpr std::size_t kMaxPieceLength = 77;
// The byte that ends a DOS text: nothing after it is read.
inline constexpr char kEndOfText = 0x1A;

class WordReader {
 public:
  enum class Result { kPiece, kEnd, kError };

  // Reads from an open file (not owned).
  explicit WordReader(const File& file);
  // Reads from bytes in memory (not copied; must outlive the reader).
  explicit WordReader(std::string_view text);

  // Reads the next piece into `piece`, line feed included where the line
  // ended within it. kEnd at the end of the text, kError when the file
  // could not be read (both are final).
  Result next_piece(std::string& piece);

  // The most bytes the text can hold, when known before reading: a text in
  // memory, or a regular file's size; SIZE_MAX otherwise. Every trie unit
  // is made for one byte of the text, so it bounds the units a trie gets.
  std::size_t size_bound() const;

 private:
  const File* file_ = nullptr;
  std::string_view memory_;
  // Not zero-filled: only the bytes a read has filled are looked at, and
  // a short list should not pay for clearing 64 KiB.
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  bool done_ = false;
  bool failed_ = false;
};

// The word that a piece stands for: its bytes up to the first line feed or
// byte 0, whichever comes first.
std::string_view piece_word(std::string_view piece);

// The words that compiling `text` stores, in list order, duplicates kept:
// every piece's word of two or more bytes, lower-cased.
std::vector<std::string> stored_words(std::string_view text);

// The word that compiling stores for `piece`, lower-cased, into `word`;
// false when the piece stores none (its word is shorter than two bytes).
bool stored_word(std::string_view piece, std::string& word);

}  // namespace triemill
