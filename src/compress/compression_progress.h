// The progress lines of the compression pass: " Processing unit N (P%)\r"
// for every unit from 1 on, where P grows with the square of the units
// done: (i / d)^2 * 100 / (n / d)^2 for n units, d being 100 above 10,000
// units and 1 otherwise.
//
// A line is printed for every unit, so it is kept composed and only its
// changing part is rewritten: the unit number is counted up in decimal,
// its last digit in each copy of the line only, and the percentage is
// worked out again only when the unit reaches the next multiple of d.
// Each line is copied in blocks of fixed size into a large batch, which
// goes to the Console as one progress text:
// every line ends in '\r' and overwrites the one before, so on a terminal
// only the last of them stays visible either way, and a file gets the same
// bytes. Without progress lines nothing is composed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "common/console.h"

namespace triemill {

class CompressionProgress {
 public:
  // For a pass over `units` units, printing to `out`.
  CompressionProgress(const Console& out, std::int32_t units);

  // Prints the line for unit `i`, which is one more than at the last call
  // (any value at the first call). The line may stay unwritten until
  // finish(): the lines are written kChunkLines at a time, in a loop of
  // their own, which keeps its counts in registers.
  void print(Console& out, std::int32_t i) {
    if (!shown_) return;
    last_ = i;
    if (++pending_ >= kChunkLines) write_lines(out);
  }

  // Hands the lines printed so far to `out`.
  void finish(Console& out) {
    if (pending_ > 0) write_lines(out);
    hand_over(out);
  }

 private:
  static constexpr std::string_view kPrefix = " Processing unit ";
  static constexpr std::size_t kBatchBytes = 1 << 16;
  // Copied for every line, once or twice (whatever its length): a line of
  // up to 32 bytes (seven digits of unit and three of percentage) at once,
  // a longest one (ten digits of unit) in two.
  static constexpr std::size_t kShortBlock = 32;
  static constexpr std::size_t kLineBlock = 2 * kShortBlock;

  static constexpr std::int32_t kChunkLines = 1024;

  // Writes the lines of the units printed since the last time into the
  // batch, handing it over whenever it fills.
  void write_lines(Console& out);
  // Writes the line of unit `i` after a change of more than its last
  // digit.
  void write_line(Console& out, std::int32_t i);
  // Copies the line with its last digit into the batch.
  void copy_line(Console& out) {
    char* const at = batch_ + used_;
    std::memcpy(at, line_, kShortBlock);
    if (length_ > kShortBlock) std::memcpy(at + kShortBlock, line_ + kShortBlock, kShortBlock);
    at[digits_end_ - 1] = static_cast<char>('0' + last_digit_);
    used_ += length_;
    if (used_ >= kBatchBytes) hand_over(out);
  }
  // Hands the batch to `out`.
  void hand_over(Console& out);
  void compose(std::int32_t i);

  // Adds 1 to the unit number in the line, whose last digit is a 9: that
  // one becomes 0 and the digits before it carry; false when that needs
  // one digit more (the line is then composed afresh).
  bool carry() {
    last_digit_ = 0;
    line_[digits_end_ - 1] = '0';
    for (std::size_t d = digits_end_ - 1; d-- > kPrefix.size();) {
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
  std::size_t digits_end_ = 0;  // end of the unit number in line_
  // The last digit of the unit number: line_ holds the number with
  // another last digit, written into each copy.
  int last_digit_ = 0;
  char batch_[kBatchBytes + kLineBlock];  // lines not yet handed to the Console
  std::size_t used_ = 0;
  std::int32_t last_ = 0;     // the unit printed last
  std::int32_t pending_ = 0;  // the lines printed, up to it, not yet written
};

}  // namespace triemill
