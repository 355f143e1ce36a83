#include "trie/word_reader.h"

#include "trie/unit.h"

namespace triemill {
namespace {
constexpr std::size_t kBufferSize = 1 << 16;
constexpr int kEndOfText = 0x1A;
}  // namespace

WordReader::WordReader(const File& file) : file_(&file), buffer_(kBufferSize) {}

WordReader::WordReader(std::string_view text) : memory_(text), len_(text.size()) {}

int WordReader::next_byte() {
  if (pos_ == len_) {
    if (file_ == nullptr) return -1;
    long n = read_some(*file_, buffer_.data(), buffer_.size());
    if (n < 0) return -2;
    if (n == 0) return -1;
    pos_ = 0;
    len_ = static_cast<std::size_t>(n);
  }
  const char c = file_ != nullptr ? buffer_[pos_] : memory_[pos_];
  ++pos_;
  return static_cast<unsigned char>(c);
}

WordReader::Result WordReader::next_piece(std::string& piece) {
  piece.clear();
  if (failed_) return Result::kError;
  while (!done_ && piece.size() < kMaxPieceLength) {
    const int c = next_byte();
    if (c == -2) {
      failed_ = true;
      done_ = true;
      return Result::kError;
    }
    if (c == -1 || c == kEndOfText) {
      done_ = true;
      break;
    }
    if (c == '\r') continue;
    piece.push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
  return piece.empty() ? Result::kEnd : Result::kPiece;
}

std::string_view piece_word(std::string_view piece) {
  const std::size_t end = piece.find_first_of(std::string_view("\n\0", 2));
  return end == std::string_view::npos ? piece : piece.substr(0, end);
}

std::vector<std::string> stored_words(std::string_view text) {
  std::vector<std::string> words;
  WordReader reader(text);
  std::string piece;
  while (reader.next_piece(piece) == WordReader::Result::kPiece) {
    std::string_view w = piece_word(piece);
    if (w.size() < 2) continue;
    std::string lowered(w);
    for (char& c : lowered) c = static_cast<char>(lower_letter(static_cast<std::uint8_t>(c)));
    words.push_back(std::move(lowered));
  }
  return words;
}

}  // namespace triemill
