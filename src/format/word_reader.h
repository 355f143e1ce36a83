// Reads a word list as DOS text, in the pieces the compiler inserts:
// carriage returns are dropped wherever they stand, the end-of-text byte
// ends the text, and a piece holds at most kMaxPieceLength characters, its
// line feed included. A longer line therefore arrives as several pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_io.h"
#include "common/limits.h"
#include "common/utf8_scan.h"
#include "format/word_text.h"

namespace triemill {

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
  // The same, with `piece` viewing the reader's own bytes: valid until the
  // next call. A piece that lies whole in the bytes read, without a
  // carriage return or end-of-text byte, is not copied.
  Result next_piece(std::string_view& piece);
  // The same, giving only the piece's word (what piece_word() gives for
  // it), found while the piece is split off.
  Result next_word(std::string_view& word);

  // The most bytes the text can hold, when known before reading: a text in
  // memory, or a regular file's size; SIZE_MAX otherwise. Every trie unit
  // is made for one byte of the text, so it bounds the units a trie gets.
  std::size_t size_bound() const;

  // Shows every block read from the file to `scan` (nullptr: none).
  void watch(Utf8Scan* scan) { scan_ = scan; }

 private:
  // Fills the buffer again once its bytes are used up; false at the end
  // of the file or on a read error (then failed_ is set).
  bool refill();
  // next_piece(), also giving the piece's word when `word` is not null.
  Result next_piece(std::string_view& piece, std::string_view* word);
  // A piece that needs copying: across a refill or with bytes dropped.
  Result assemble_piece(std::string_view& piece);

  const File* file_ = nullptr;
  std::string_view memory_;
  std::vector<char> buffer_;
  const char* data_ = nullptr;  // the bytes being split: memory_ or buffer_
  std::string scratch_;         // an assembled piece
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  bool done_ = false;
  bool failed_ = false;
  Utf8Scan* scan_ = nullptr;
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
