// The progress lines of the compression pass: " Processing unit N (P%)\r"
// for every unit from 1 on, where P grows with the square of the units
// done: (i / d)^2 * 100 / (n / d)^2 for n units, d being 100 above 10,000
// units and 1 otherwise.
//
// A line is printed for every unit, so it is kept composed and only its
// changing part is rewritten: the unit number is counted up in decimal in
// place, and the percentage is worked out again only when the unit reaches
// the next multiple of d. Each line is copied as a block of fixed size
// into a large batch, which goes to the Console as one progress text:
// every line ends in '\r' and overwrites the one before, so on a terminal
// only the last of them stays visible either way, and a file gets the same
// bytes. Without progress lines nothing is composed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "common/console.h"

#if defined(__SSE2__) && defined(__OPTIMIZE__)
#include <emmintrin.h>
#endif

namespace triemill {

class CompressionProgress {
 public:
  // For a pass over `units` units, printing to `out`.
  CompressionProgress(const Console& out, std::int32_t units);

  // Prints the line for unit `i`, which is one more than at the last call
  // (any value at the first call). The line may stay in the batch until
  // finish().
  void print(Console& out, std::int32_t i) {
    if (!shown_) return;
    if (i >= next_change_ || length_ == 0 || !increment()) compose(i);
    std::memcpy(batch_ + used_, line_, kLineBlock);
    used_ += length_;
    if (used_ >= kBatchBytes) finish(out);
  }

  // Hands the lines printed so far to `out`.
  void finish(Console& out);

 private:
  static constexpr std::string_view kPrefix = " Processing unit ";
  static constexpr std::size_t kBatchBytes = 1 << 16;
  // Copied for every line, whatever its length: a longest line (ten digits
  // of unit and three of percentage) fits.
  static constexpr std::size_t kLineBlock = 48;

  void compose(std::int32_t i);

#if defined(__SSE2__) && defined(__OPTIMIZE__)
  // From byte 15 - k on, 16 bytes that add 1 to byte k of a part.
  static constexpr char kOneAt[31] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
#endif

  // Adds 1 to the unit number in the line; false when that needs one
  // digit more (the line is then composed afresh).
  bool increment() {
#if defined(__SSE2__) && defined(__OPTIMIZE__)
    // Most often only the last digit changes: its 16 bytes of the line are
    // rewritten whole, as the copy into the batch reads them. A store of
    // the one byte would make that read wait until the byte reached the
    // cache, at every line. (Unoptimised, the vector code is slower than
    // the byte loop: only optimised builds take it.)
    const std::size_t last = digits_end_ - 1;
    if (line_[last] != '9') {
      auto* part = reinterpret_cast<__m128i*>(line_ + last / 16 * 16);
      const __m128i one =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(kOneAt + 15 - last % 16));
      _mm_store_si128(part, _mm_add_epi8(_mm_load_si128(part), one));
      return true;
    }
#endif
    for (std::size_t d = digits_end_; d-- > kPrefix.size();) {
      if (line_[d] != '9') {
        ++line_[d];
        return true;
      }
      line_[d] = '0';
    }
    return false;
  }

  bool shown_;
  long divisor_;
  long long total_;
  long long next_change_ = 0;  // the first unit whose percentage is to be worked out again
  alignas(16) char line_[kLineBlock] = {};
  std::size_t length_ = 0;
  std::size_t digits_end_ = 0;            // end of the unit number in line_
  char batch_[kBatchBytes + kLineBlock];  // lines not yet handed to the Console
  std::size_t used_ = 0;
};

}  // namespace triemill
