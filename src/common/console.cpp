/*
 * Collects text in buffer_ and writes it to the descriptor once 64 KiB have gathered, or keeps it
 * there when the descriptor is negative. While lines are coalesced or dropped, a ProgressLine
 * marks its start in the same buffer when made, and its destruction has end_progress remove the
 * line, move it to held_ or show it. Ordinary text first brings back what held_ contains, which
 * keeps the output in order. After a failed write healthy_ stays false and nothing more is sent to
 * the descriptor.
 */
#include "common/console.h"

#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "common/error_echo.h"
#include "common/hex_text.h"

namespace triemill {
namespace {
constexpr std::size_t kFlushThreshold = 1 << 16;
// Progress lines are shown at most about 20 times a second.
constexpr long long kProgressIntervalMs = 50;
}  // namespace

ProgressLine::ProgressLine(Console& out) : out_(out) { out_.begin_progress(); }

ProgressLine::~ProgressLine() { out_.end_progress(); }

Console::Console(int fd) : fd_(fd) {
  if (fd_ >= 0) buffer_.reserve(kFlushThreshold * 2);
}

Console::~Console() { flush(); }

Console& Console::operator<<(std::string_view text) {
  before_text();
  buffer_.append(text);
  maybe_flush();
  return *this;
}

Console& Console::operator<<(char c) {
  before_text();
  buffer_.push_back(c);
  maybe_flush();
  return *this;
}

Console& Console::operator<<(long value) {
  number(value, 1);
  return *this;
}

std::size_t Console::format_decimal(long value, char* out) {
  char digits[kMaxDecimalLength];
  std::size_t n = 0;
  // Work on the magnitude as unsigned so that LONG_MIN is safe.
  unsigned long magnitude =
      value < 0 ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
  // The body runs at least once so that 0 gives a digit. Digits come out lowest first and are
  // turned round below.
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  std::size_t length = 0;
  if (value < 0) out[length++] = '-';
  while (n > 0) out[length++] = digits[--n];
  return length;
}

void Console::number(long value, int width) {
  before_text();
  char text[kMaxDecimalLength];
  const std::size_t length = format_decimal(value, text);
  const std::size_t sign = value < 0 ? 1 : 0;
  if (sign != 0) buffer_.push_back('-');
  // For -5 and width 3 the sign is already out and one digit counts, so two zeros follow: -005. A
  // negative width is taken as 0, since the cast would make it huge.
  for (std::size_t i = length - sign; i < static_cast<std::size_t>(width > 0 ? width : 0); ++i) {
    buffer_.push_back('0');
  }
  buffer_.append(text + sign, length - sign);
  maybe_flush();
}

void Console::hex(std::uint32_t value, int width) {
  before_text();
  append_hex(buffer_, value, width);
  maybe_flush();
}

long long Console::coarse_clock_ms() {
  struct timespec now;
#ifdef CLOCK_MONOTONIC_COARSE
  if (clock_gettime(CLOCK_MONOTONIC_COARSE, &now) != 0)
#endif
  {
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return 0;
  }
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void Console::set_coalescing(bool on, Clock clock) {
  if (!on) release_held();
  coalescing_ = on;
  clock_ = clock;
  // The next progress line is shown at once, not timed against a reading of the previous clock.
  shown_any_ = false;
}

void Console::release_held() {
  buffer_.append(held_);
  held_.clear();
}

void Console::begin_progress() {
  if (!coalescing_ && !dropping_progress_) return;
  in_progress_ = true;
  progress_start_ = buffer_.size();
}

void Console::end_progress() {
  if (!in_progress_) return;
  in_progress_ = false;
  if (dropping_progress_) {
    buffer_.resize(progress_start_);
    return;
  }
  const std::size_t length = buffer_.size() - progress_start_;
  // A held line is dropped only when this one covers it on the screen;
  // a longer one would leave its tail visible, so it is printed.
  if (held_.size() > length) buffer_.insert(progress_start_, held_);
  held_.clear();

  const long long now = clock_();
  // Shown at 1000 ms, a line ending at 1030 is held and one at 1050 is shown. Holding leaves
  // last_shown_ms_ alone, so a steady stream still gets through.
  if (shown_any_ && now - last_shown_ms_ < kProgressIntervalMs) {
    // Counted from the end because the old held line may just have been inserted at
    // progress_start_.
    held_.assign(buffer_, buffer_.size() - length, length);
    buffer_.resize(buffer_.size() - length);
    return;
  }
  shown_any_ = true;
  last_shown_ms_ = now;
  // A shown line is meant to be seen now, not when the buffer fills.
  if (fd_ >= 0) write_buffer();
}

void Console::progress_block(std::string_view lines) {
  if (coalescing_ || dropping_progress_ || fd_ < 0 || !held_.empty() ||
      lines.size() < kFlushThreshold) {
    progress() << lines;
    return;
  }
  // What is buffered came earlier, so it must go out before the block.
  write_buffer();
  write_all(lines.data(), lines.size());
}

void Console::maybe_flush() {
  // A progress line being written stays whole in the buffer until it ends.
  if (fd_ >= 0 && buffer_.size() >= kFlushThreshold && !in_progress_) write_buffer();
}

bool Console::flush() {
  release_held();
  if (fd_ < 0) return healthy_;
  write_buffer();
  return healthy_;
}

void Console::write_buffer() {
  write_all(buffer_.data(), buffer_.size());
  buffer_.clear();
}

void Console::write_all(const char* data, std::size_t left) {
  const char* const start = data;
  const std::size_t size = left;
  while (left > 0 && healthy_) {
    ssize_t n = ::write(fd_, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      healthy_ = false;
      break;
    }
    // write may take only part of the bytes; the loop goes on with the rest.
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  if (echo_ != nullptr) echo_->feed(start, size);
}

}  // namespace triemill
