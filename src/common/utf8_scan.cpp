#include "common/utf8_scan.h"

#include <algorithm>
#include <cstring>

#include "format/word_text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace triemill {
namespace {

// The first byte from 0x80 up in [p, end), or `end`.
const unsigned char* first_high(const unsigned char* p, const unsigned char* end) {
#if defined(__SSE2__)
  while (end - p >= 16) {
    const int high = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    if (high != 0) return p + __builtin_ctz(static_cast<unsigned>(high));
    p += 16;
  }
#endif
  while (p < end && *p < 0x80) ++p;
  return p;
}

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The length of the sequence that `lead` starts, with the least value it
// may encode and the bits the lead gives; 0 for a byte that starts none.
int sequence_length(unsigned char lead, long& smallest, long& value) {
  if (lead >= 0xC2 && lead <= 0xDF) return smallest = 0x80, value = lead & 0x1F, 2;
  if (lead >= 0xE0 && lead <= 0xEF) return smallest = 0x800, value = lead & 0x0F, 3;
  if (lead >= 0xF0 && lead <= 0xF4) return smallest = 0x10000, value = lead & 0x07, 4;
  return 0;
}

bool is_scalar(long value, long smallest) {
  return value >= smallest && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF);
}

}  // namespace

void Utf8Scan::keep_line(const char* p, const char* end) {
  const char* stop = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
  if (stop == nullptr) stop = end;
  for (; p < stop && line_text_.size() < kMaxLineShown; ++p) {
    if (*p != '\r') line_text_.push_back(*p);
  }
  if (stop < end) line_done_ = true;
}

void Utf8Scan::validate(const unsigned char* p, const unsigned char* end) {
  for (;;) {
    // A sequence begun before: its continuation bytes.
    while (pending_ > 0 && p < end) {
      if (!is_continuation(*p)) {
        valid_ = false;
        return;
      }
      partial_ = (partial_ << 6) | (*p & 0x3F);
      --pending_;
      ++p;
      if (pending_ == 0) {
        if (!is_scalar(partial_, smallest_)) {
          valid_ = false;
          return;
        }
        if (want_first_) first_character_ = partial_;
        want_first_ = false;
      }
    }
    if (p == end) return;
    p = first_high(p, end);
    if (p == end) return;
    long value = 0;
    const int length = sequence_length(*p, smallest_, value);
    if (length == 0) {
      valid_ = false;
      return;
    }
    partial_ = value;
    pending_ = length - 1;
    ++p;
  }
}

void Utf8Scan::feed(const char* data, std::size_t size) {
  if (ended_ || !valid_) return;
  if (const void* eot = std::memchr(data, kEndOfText, size)) {
    size = static_cast<std::size_t>(static_cast<const char*>(eot) - data);
    ended_ = true;
  }
  const char* const end = data + size;
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  const auto* uend = reinterpret_cast<const unsigned char*>(end);
  if (first_line_ == 0) {
    // Still searching: count the lines and keep the current one's start.
    const unsigned char* high = first_high(p, uend);
    const char* before = reinterpret_cast<const char*>(high);
    const std::size_t feeds = static_cast<std::size_t>(std::count(data, before, '\n'));
    if (feeds > 0) {
      lines_before_ += feeds;
      line_text_.clear();
      const char* last = static_cast<const char*>(memrchr(data, '\n', static_cast<std::size_t>(before - data)));
      keep_line(last + 1, before);
    } else {
      keep_line(data, before);
    }
    if (high == uend) return;
    first_line_ = lines_before_ + 1;
    want_first_ = true;
    keep_line(before, end);
    validate(high, uend);
    return;
  }
  if (!line_done_) keep_line(data, end);
  validate(p, uend);
}

}  // namespace triemill
