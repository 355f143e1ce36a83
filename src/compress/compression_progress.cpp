#include "compress/compression_progress.h"

namespace triemill {

CompressionProgress::CompressionProgress(const Console& out, std::int32_t units)
    : shown_(out.shows_progress()), divisor_(units > 10000 ? 100 : 1) {
  const long long q = units / divisor_;
  total_ = q * q > 0 ? q * q : 1;
}

void CompressionProgress::finish(Console& out) {
  if (used_ == 0) return;
  out.progress() << std::string_view(batch_, used_);
  used_ = 0;
}

void CompressionProgress::compose(std::int32_t i) {
  const long long r = i / divisor_;
  next_change_ = (r + 1) * divisor_;
  Console text(-1);
  text << kPrefix << static_cast<long>(i);
  digits_end_ = text.captured().size();
  text << " (" << static_cast<long>(r * r * 100 / total_) << "%)\r";
  length_ = text.captured().size();
  std::memcpy(line_, text.captured().data(), length_);
}

}  // namespace triemill
