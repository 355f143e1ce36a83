#include "common/console.h"

#include <cerrno>
#include <unistd.h>

namespace triemill {
namespace {
constexpr std::size_t kFlushThreshold = 1 << 16;
}

Console::Console(int fd) : fd_(fd) {
  if (fd_ >= 0) buffer_.reserve(kFlushThreshold * 2);
}

Console::~Console() { flush(); }

Console& Console::operator<<(std::string_view text) {
  buffer_.append(text);
  maybe_flush();
  return *this;
}

Console& Console::operator<<(char c) {
  buffer_.push_back(c);
  maybe_flush();
  return *this;
}

Console& Console::operator<<(long value) {
  number(value, 1);
  return *this;
}

void Console::number(long value, int width) {
  char digits[24];
  int n = 0;
  // Work on the magnitude as unsigned so that LONG_MIN is safe.
  unsigned long magnitude = value < 0 ? 0UL - static_cast<unsigned long>(value)
                                      : static_cast<unsigned long>(value);
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) buffer_.push_back('-');
  for (int i = n; i < width; ++i) buffer_.push_back('0');
  while (n > 0) buffer_.push_back(digits[--n]);
  maybe_flush();
}

void Console::hex(std::uint32_t value, int width) {
  static constexpr char kDigits[] = "0123456789abcdef";
  char digits[8];
  int n = 0;
  do {
    digits[n++] = kDigits[value & 0xF];
    value >>= 4;
  } while (value != 0);
  for (int i = n; i < width; ++i) buffer_.push_back('0');
  while (n > 0) buffer_.push_back(digits[--n]);
  maybe_flush();
}

void Console::maybe_flush() {
  if (fd_ >= 0 && buffer_.size() >= kFlushThreshold) flush();
}

bool Console::flush() {
  if (fd_ < 0) return healthy_;
  const char* data = buffer_.data();
  std::size_t left = buffer_.size();
  while (left > 0 && healthy_) {
    ssize_t n = ::write(fd_, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      healthy_ = false;
      break;
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  buffer_.clear();
  return healthy_;
}

}  // namespace triemill
