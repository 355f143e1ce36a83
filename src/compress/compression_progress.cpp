#include "compress/compression_progress.h"

#include <algorithm>

namespace triemill {

CompressionProgress::CompressionProgress(const Console& out, std::int32_t units)
    : shown_(out.shows_progress()), divisor_(units > 10000 ? 100 : 1) {
  const long long q = units / divisor_;
  total_ = q * q > 0 ? q * q : 1;
}

void CompressionProgress::hand_over(Console& out) {
  if (used_ == 0) return;
  out.progress_block(std::string_view(batch_, used_));
  used_ = 0;
}

void CompressionProgress::write_line(Console& out, std::int32_t i) {
  if (i >= next_change_ || length_ == 0 || !carry()) compose(i);
  copy_line(out);
}

void CompressionProgress::write_lines(Console& out) {
  const std::int32_t end = last_ + 1;
  std::int32_t i = end - pending_;
  pending_ = 0;
  while (i < end) {
    if (i >= next_change_ || length_ == 0 || last_digit_ == 9) {
      write_line(out, i++);
      continue;
    }
    // A run of lines in which only the last digit changes: the line is
    // copied as it stands and the digit written into each copy, the counts
    // held apart from the members (which every byte written might alias).
    const std::int32_t run_end =
        static_cast<std::int32_t>(std::min<long long>({end, next_change_, i + (9 - last_digit_)}));
    const std::size_t length = length_;
    const std::size_t digit_at = digits_end_ - 1;
    const bool two_blocks = length > kShortBlock;
    std::size_t used = used_;
    int digit = last_digit_;
    for (; i < run_end; ++i) {
      char* const at = batch_ + used;
      std::memcpy(at, line_, kShortBlock);
      if (two_blocks) std::memcpy(at + kShortBlock, line_ + kShortBlock, kShortBlock);
      at[digit_at] = static_cast<char>('0' + ++digit);
      used += length;
      if (used >= kBatchBytes) {
        used_ = used;
        last_digit_ = digit;
        hand_over(out);
        used = 0;
      }
    }
    used_ = used;
    last_digit_ = digit;
  }
}

void CompressionProgress::compose(std::int32_t i) {
  const long long r = i / divisor_;
  next_change_ = (r + 1) * divisor_;
  // Composed in place, without a Console of its own: on small lists the
  // percentage changes with every unit.
  std::size_t n = 0;
  const auto append = [&](std::string_view text) {
    std::memcpy(line_ + n, text.data(), text.size());
    n += text.size();
  };
  append(kPrefix);
  n += Console::format_decimal(static_cast<long>(i), line_ + n);
  digits_end_ = n;
  last_digit_ = line_[n - 1] - '0';
  append(" (");
  n += Console::format_decimal(static_cast<long>(r * r * 100 / total_), line_ + n);
  append("%)\r");
  length_ = n;
}

}  // namespace triemill
