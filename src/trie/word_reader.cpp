#include "trie/word_reader.h"

#include <algorithm>
#include <cstdint>

#include "trie/unit.h"

namespace triemill {
namespace {
constexpr std::size_t kBufferSize = 1 << 16;
}  // namespace

// A regular file shorter than the buffer is read whole into a buffer just
// large enough (one byte more, so that the read after it finds the end);
// the reads are the same, and a short list does not pay for 64 KiB.
WordReader::WordReader(const File& file) : file_(&file), capacity_(kBufferSize) {
  FileInfo info;
  if (file_info(file, info) && info.kind == FileKind::kRegular && info.size < kBufferSize) {
    capacity_ = static_cast<std::size_t>(info.size) + 1;
  }
  buffer_.reset(new char[capacity_]);
}

WordReader::WordReader(std::string_view text) : memory_(text), len_(text.size()) {}

WordReader::Result WordReader::next_piece(std::string& piece) {
  piece.clear();
  if (failed_) return Result::kError;
  while (!done_ && piece.size() < kMaxPieceLength) {
    if (pos_ == len_) {
      if (file_ == nullptr) {
        done_ = true;
        break;
      }
      const long n = read_some(*file_, buffer_.get(), capacity_);
      if (n < 0) {
        failed_ = true;
        done_ = true;
        return Result::kError;
      }
      if (n == 0) {
        done_ = true;
        break;
      }
      pos_ = 0;
      len_ = static_cast<std::size_t>(n);
    }
    // Take the plain bytes that still fit in the piece in one go; a
    // carriage return, line feed or end-of-text byte ends the run.
    const char* data = file_ != nullptr ? buffer_.get() : memory_.data();
    const std::size_t end = std::min(len_, pos_ + (kMaxPieceLength - piece.size()));
    std::size_t i = pos_;
    while (i < end && data[i] != '\r' && data[i] != '\n' && data[i] != kEndOfText) ++i;
    piece.append(data + pos_, i - pos_);
    pos_ = i;
    if (i == end) continue;
    const char c = data[pos_++];
    if (c == '\r') continue;
    if (c == kEndOfText) {
      done_ = true;
      break;
    }
    piece.push_back('\n');
    break;
  }
  return piece.empty() ? Result::kEnd : Result::kPiece;
}

std::size_t WordReader::size_bound() const {
  if (file_ == nullptr) return memory_.size();
  FileInfo info;
  if (!file_info(*file_, info) || info.kind != FileKind::kRegular) return SIZE_MAX;
  // The bytes from the file's start bound those after the position, and
  // those buffered came from there.
  return static_cast<std::size_t>(info.size);
}

std::string_view piece_word(std::string_view piece) {
  std::size_t end = 0;
  while (end < piece.size() && piece[end] != '\n' && piece[end] != '\0') ++end;
  return piece.substr(0, end);
}

bool stored_word(std::string_view piece, std::string& word) {
  const std::string_view w = piece_word(piece);
  if (w.size() < 2) return false;
  word.assign(w);
  for (char& c : word) c = static_cast<char>(lower_letter(static_cast<std::uint8_t>(c)));
  return true;
}

std::vector<std::string> stored_words(std::string_view text) {
  std::vector<std::string> words;
  WordReader reader(text);
  std::string piece;
  std::string word;
  while (reader.next_piece(piece) == WordReader::Result::kPiece) {
    if (stored_word(piece, word)) words.push_back(word);
  }
  return words;
}

}  // namespace triemill
