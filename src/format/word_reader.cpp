#include "format/word_reader.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "common/little_endian.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace triemill {
namespace {
constexpr std::size_t kBufferSize = 1 << 16;

// The bytes that end a run of plain bytes: a carriage return (dropped), a
// line feed (ends the piece) and the end-of-text byte (ends the text).
static_assert('\n' < kEndOfText && '\r' < kEndOfText);
inline bool ends_run(char c) { return c == '\n' || c == '\r' || c == kEndOfText; }

// The first byte in [p, end) whose value is below `limit` (at most 0x80),
// or `end`. Letters lie above the bytes looked for, so eight bytes are
// tested at a time: a byte below the limit sets its top bit in `below`
// (bytes above it may be set too, by the borrow, but never one under the
// first).
inline const char* first_below(const char* p, const char* end, std::uint8_t limit) {
#if defined(__SSE2__)
  // Sixteen at a time where the processor has it: a line of a word list
  // mostly ends within the first sixteen bytes.
  const __m128i highest = _mm_set1_epi8(static_cast<char>(limit - 1));
  while (end - p >= 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int below = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(x, highest), x));
    if (below != 0) return p + std::countr_zero(static_cast<unsigned>(below));
    p += 16;
  }
#endif
  // Read low byte first, the first byte's bits are the lowest: the borrow
  // runs only towards later bytes.
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  while (end - p >= 8) {
    const std::uint64_t x = load_le64(reinterpret_cast<const std::uint8_t*>(p));
    const std::uint64_t below = (x - kOnes * limit) & ~x & (kOnes * 0x80);
    if (below != 0) return p + std::countr_zero(below) / 8;
    p += 8;
  }
  while (p < end && static_cast<std::uint8_t>(*p) >= limit) ++p;
  return p;
}

// The first byte in [p, end) that ends a run, or `end`; `zero` is set to
// the first byte 0 before it, if it is still null and there is one.
inline const char* run_end(const char* p, const char* end, const char*& zero) {
  for (;;) {
    p = first_below(p, end, static_cast<std::uint8_t>(kEndOfText) + 1);
    if (p == end || ends_run(*p)) return p;
    if (*p == '\0' && zero == nullptr) zero = p;
    ++p;
  }
}

// A regular file shorter than the buffer is read whole into a buffer just
// large enough (one byte more, so that the read after it finds the end):
// the reads are the same, and a short list does not pay for clearing
// 64 KiB. Longer lists and other files get the whole buffer.
std::size_t buffer_size_for(const File& file) {
  FileInfo info;
  if (file_info(file, info) && info.kind == FileKind::kRegular && info.size < kBufferSize) {
    return static_cast<std::size_t>(info.size) + 1;
  }
  return kBufferSize;
}
}  // namespace

WordReader::WordReader(const File& file) : file_(&file), buffer_(buffer_size_for(file)) {
  data_ = buffer_.data();
  scratch_.reserve(kMaxPieceLength);
}

WordReader::WordReader(std::string_view text)
    : memory_(text), data_(text.data()), len_(text.size()) {
  scratch_.reserve(kMaxPieceLength);
}

WordReader::Result WordReader::next_piece(std::string& piece) {
  std::string_view view;
  const Result r = next_piece(view);
  piece.assign(view);
  return r;
}

WordReader::Result WordReader::next_piece(std::string_view& piece) {
  return next_piece(piece, nullptr);
}

WordReader::Result WordReader::next_word(std::string_view& word) {
  std::string_view piece;
  return next_piece(piece, &word);
}

WordReader::Result WordReader::next_piece(std::string_view& piece, std::string_view* word) {
  piece = {};
  if (word != nullptr) *word = {};
  if (failed_) return Result::kError;
  if (done_) return Result::kEnd;
  // Most pieces are a line that lies whole in the bytes at hand: split it
  // off in place.
  const std::size_t window = std::min(len_ - pos_, kMaxPieceLength);
  const char* begin = data_ + pos_;
  const char* end = begin + window;
  const char* zero = nullptr;
  const char* p = run_end(begin, end, zero);
  std::size_t length = 0;
  bool line_feed = false;
  if (p < end) {
    line_feed = *p == '\n';
    if (line_feed) length = static_cast<std::size_t>(p - begin) + 1;
  } else if (window == kMaxPieceLength) {
    length = window;
  }
  if (length == 0) {
    const Result r = assemble_piece(piece);
    if (word != nullptr) *word = piece_word(piece);
    return r;
  }
  pos_ += length;
  piece = std::string_view(begin, length);
  // The scan has seen the piece's word end already: a byte 0, else its
  // line feed.
  if (word != nullptr) {
    *word = std::string_view(begin, zero != nullptr ? static_cast<std::size_t>(zero - begin)
                                                    : length - (line_feed ? 1 : 0));
  }
  return Result::kPiece;
}

bool WordReader::refill() {
  if (file_ == nullptr) return false;
  const long n = read_some(*file_, buffer_.data(), buffer_.size());
  if (n < 0) {
    failed_ = true;
    return false;
  }
  if (n == 0) return false;
  pos_ = 0;
  len_ = static_cast<std::size_t>(n);
  if (scan_ != nullptr) scan_->feed(buffer_.data(), len_);
  return true;
}

WordReader::Result WordReader::assemble_piece(std::string_view& piece) {
  std::string& text = scratch_;
  text.clear();
  while (!done_ && text.size() < kMaxPieceLength) {
    if (pos_ == len_ && !refill()) {
      done_ = true;
      if (failed_) return Result::kError;
      break;
    }
    // Take the plain bytes that still fit in the piece in one go; a
    // carriage return, line feed or end-of-text byte ends the run.
    const std::size_t end = std::min(len_, pos_ + (kMaxPieceLength - text.size()));
    const char* zero = nullptr;  // not needed: the word is found in the piece
    const std::size_t i =
        static_cast<std::size_t>(run_end(data_ + pos_, data_ + end, zero) - data_);
    text.append(data_ + pos_, i - pos_);
    pos_ = i;
    if (i == end) continue;
    const char c = data_[pos_++];
    if (c == '\r') continue;
    if (c == kEndOfText) {
      done_ = true;
      break;
    }
    text.push_back('\n');
    break;
  }
  piece = text;
  return text.empty() ? Result::kEnd : Result::kPiece;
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
  const char* end = piece.data() + piece.size();
  const char* p = piece.data();
  for (;;) {
    p = first_below(p, end, '\n' + 1);
    if (p == end || *p == '\n' || *p == '\0') break;
    ++p;
  }
  return piece.substr(0, static_cast<std::size_t>(p - piece.data()));
}

bool stored_word(std::string_view piece, std::string& word) {
  const std::string_view w = piece_word(piece);
  if (w.size() < 2) return false;
  word.assign(w);
  lower_word(word);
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
