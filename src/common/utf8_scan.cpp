/*
 * Reads a text piece by piece in two phases. Until a byte from 0x80 up is met, feed() only counts
 * line feeds and keeps the start of the current line; that byte fixes the line number, after which
 * keep_line() completes the line and validate() decodes. A sequence split between two pieces is
 * carried in partial_, smallest_ and pending_, so the pieces must come in order.
 */
#include "common/utf8_scan.h"

#include <algorithm>
#include <cstring>

#include "common/utf8.h"
#include "format/word_text.h"

namespace triemill {

void Utf8Scan::keep_line(const char* p, const char* end) {
  const char* stop =
      static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
  if (stop == nullptr) stop = end;
  for (; p < stop && line_text_.size() < kMaxLineShown; ++p) {
    if (*p != '\r') line_text_.push_back(*p);
  }
  // Set by the line feed alone: a line already at kMaxLineShown still waits for its end.
  if (stop < end) line_done_ = true;
}

void Utf8Scan::validate(const unsigned char* p, const unsigned char* end) {
  for (;;) {
    // A sequence begun before: its continuation bytes.
    while (pending_ > 0 && p < end) {
      if (!is_utf8_continuation(*p)) {
        valid_ = false;
        return;
      }
      partial_ = add_utf8_continuation(partial_, *p);
      --pending_;
      ++p;
      if (pending_ == 0) {
        if (!is_utf8_character(partial_, smallest_)) {
          valid_ = false;
          return;
        }
        // Only the first completed character is recorded: C3 A9 gives 3, then (3 << 6) | 0x29 =
        // 0xE9.
        if (want_first_) first_character_ = partial_;
        want_first_ = false;
      }
    }
    if (p == end) return;
    p = first_non_ascii(p, end);
    if (p == end) return;
    // A whole two-byte sequence, the most common beyond ASCII, is checked
    // in place: a lead from 0xC2 on never gives an overlong form.
    if (!want_first_ && end - p >= 2 && p[0] >= 0xC2 && p[0] <= 0xDF &&
        is_utf8_continuation(p[1])) {
      p += 2;
      continue;
    }
    const Utf8Lead lead = utf8_lead(*p);
    if (lead.length == 0) {
      valid_ = false;
      return;
    }
    partial_ = lead.value;
    smallest_ = lead.smallest;
    // At least 1, as ASCII was skipped above; the loop at the top takes these bytes, now or from
    // the next piece.
    pending_ = lead.length - 1;
    ++p;
  }
}

void Utf8Scan::feed(const char* data, std::size_t size) {
  if (ended_ || !valid_) return;
  if (const void* eot = std::memchr(data, kEndOfText, size)) {
    // The bytes before the end-of-text byte are still looked at below; later pieces are ignored.
    size = static_cast<std::size_t>(static_cast<const char*>(eot) - data);
    ended_ = true;
  }
  const char* const end = data + size;
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  const auto* uend = reinterpret_cast<const unsigned char*>(end);
  if (first_line_ == 0) {
    // Still searching: count the lines and keep the current one's start.
    const unsigned char* high = first_non_ascii(p, uend);
    const char* before = reinterpret_cast<const char*>(high);
    const std::size_t feeds = static_cast<std::size_t>(std::count(data, before, '\n'));
    if (feeds > 0) {
      lines_before_ += feeds;
      line_text_.clear();
      const char* last =
          static_cast<const char*>(memrchr(data, '\n', static_cast<std::size_t>(before - data)));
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
