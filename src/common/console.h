// All program output goes through one Console: it collects the bytes in a
// buffer and hands them to standard output (or keeps them, for tests) in
// large writes. Numbers are formatted without printf.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace triemill {

class Console {
 public:
  // A console writing to the file descriptor `fd`; -1 keeps everything in
  // memory (see captured()).
  explicit Console(int fd = 1);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  Console& operator<<(std::string_view text);
  Console& operator<<(char c);
  Console& operator<<(long value);
  Console& operator<<(int value) { return *this << static_cast<long>(value); }
  Console& operator<<(unsigned char c) { return *this << static_cast<char>(c); }

  // Appends `value` in decimal with at least `width` digits, zero-padded
  // (the "%.3ld" form; a minus sign does not count as a digit).
  void number(long value, int width);
  // Appends the low bits of `value` as at least `width` lower-case hex digits.
  void hex(std::uint32_t value, int width);

  // Writes everything buffered to the descriptor. Returns false when a
  // write failed; the buffer is dropped either way.
  bool flush();
  // True when no write to the descriptor has failed so far.
  bool healthy() const { return healthy_; }

  // Everything printed so far, for a console made with fd -1.
  const std::string& captured() const { return buffer_; }

 private:
  void maybe_flush();

  int fd_;
  bool healthy_ = true;
  std::string buffer_;
};

}  // namespace triemill
