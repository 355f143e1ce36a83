#include "compress/compression_progress.h"

namespace triemill {

CompressionProgress::CompressionProgress(const Console& out, std::int32_t units)
    : shown_(out.shows_progress()), divisor_(units > 10000 ? 100 : 1) {
  const long long q = units / divisor_;
  total_ = q * q > 0 ? q * q : 1;
}

void CompressionProgress::finish(Console& out) {
  if (used_ == 0) return;
  out.progress_block(std::string_view(batch_, used_));
  used_ = 0;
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
  append(" (");
  n += Console::format_decimal(static_cast<long>(r * r * 100 / total_), line_ + n);
  append("%)\r");
  length_ = n;
}

}  // namespace triemill
