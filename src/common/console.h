// All program output goes through one Console: it collects the bytes in a
// buffer and hands them to standard output (or keeps them, for tests) in
// large writes. Numbers are formatted without printf.
//
// Progress lines (a text ending in '\r' that the next one overwrites) are
// written through progress(). By default they go out like any other text,
// byte for byte. With coalescing switched on (meant for a terminal), a
// progress line that follows the last one shown by less than 50 ms is held
// back and replaced by the next one; any other output, a flush and the end
// of the Console first print the line held back, so the last progress line
// before other output is always shown and the screen ends the same.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace triemill {

class Console;
class ErrorEcho;

// One progress line being written: everything streamed into it goes to the
// Console, and the line is complete when the object is destroyed (at the
// end of the full expression `out.progress() << ... << '\r';`).
class ProgressLine {
 public:
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Appends `value` to the line, formatted as Console's operator<< does.
  template <typename T>
  ProgressLine& operator<<(const T& value);

 private:
  friend class Console;
  explicit ProgressLine(Console& out);
  Console& out_;
};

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
  // Writes `value` in decimal (a minus sign first when negative) to `out`,
  // which has room for kMaxDecimalLength bytes; returns the length. The
  // formatting of number(), for text composed outside a Console.
  static constexpr std::size_t kMaxDecimalLength = 20;
  static std::size_t format_decimal(long value, char* out);
  // Appends the low bits of `value` as at least `width` lower-case hex digits.
  void hex(std::uint32_t value, int width);

  // Starts a progress line: the text streamed into the result, which must
  // end in '\r' and hold no '\n'.
  [[nodiscard]] ProgressLine progress() { return ProgressLine(*this); }
  // Prints `lines`, whole progress lines (each ending in '\r'), as
  // `progress() << lines` does. A large block for a descriptor that neither
  // coalesces nor drops progress lines is written as it stands, after what
  // is buffered, instead of being copied into the buffer first.
  void progress_block(std::string_view lines);

  // A clock in milliseconds that only moves forward.
  using Clock = long long (*)();
  // The default clock: the system's coarse monotonic clock, cheap enough
  // to be read for every progress line.
  static long long coarse_clock_ms();

  // Switches the coalescing of progress lines on or off (off at start),
  // timing them by `clock`. Switching it off prints a line held back.
  void set_coalescing(bool on, Clock clock = coarse_clock_ms);

  // Switches the dropping of progress lines on or off (off at start): while
  // on, every progress line is thrown away and nothing else changes.
  void set_dropping_progress(bool on) { dropping_progress_ = on; }
  // True unless progress lines are being dropped.
  bool shows_progress() const { return !dropping_progress_; }

  // Shows every byte written to the descriptor to `echo` (nullptr: none)
  // after it is written.
  void set_echo(ErrorEcho* echo) { echo_ = echo; }

  // The descriptor written to, -1 for a console kept in memory.
  int fd() const { return fd_; }

  // Writes everything buffered (a held-back progress line included) to the
  // descriptor. Returns false when a write failed; the buffer is dropped
  // either way.
  bool flush();

  // Everything printed so far, for a console made with fd -1.
  const std::string& captured() const { return buffer_; }

 private:
  friend class ProgressLine;
  // Called before any text is appended: outside a progress line, puts a
  // held-back line into the buffer first.
  void before_text() {
    if (!held_.empty() && !in_progress_) release_held();
  }
  void release_held();
  void begin_progress();
  void end_progress();
  void write_buffer();
  // Writes the bytes to the descriptor, unless a write failed before.
  void write_all(const char* data, std::size_t length);
  void maybe_flush();

  int fd_;
  bool healthy_ = true;
  std::string buffer_;

  bool coalescing_ = false;
  bool dropping_progress_ = false;
  bool in_progress_ = false;
  std::size_t progress_start_ = 0;  // where the current progress line begins in buffer_
  std::string held_;                // the progress line held back, if any
  long long last_shown_ms_ = 0;     // when the last progress line was shown
  bool shown_any_ = false;
  Clock clock_ = coarse_clock_ms;
  ErrorEcho* echo_ = nullptr;
};

template <typename T>
ProgressLine& ProgressLine::operator<<(const T& value) {
  out_ << value;
  return *this;
}

}  // namespace triemill
