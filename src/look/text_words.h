// Splitting a text into the runs of letters that trielook checks.
//
// A letter byte is A-Z, a-z or any byte from 0x80 to 0xFF (the letters of
// the code page the trie file was made for). A run is a longest stretch of
// letter bytes in which an apostrophe with a letter byte on each side also
// counts: "don't" and "rock'n'roll" are one run each, "'tis" and "dogs'"
// give "tis" and "dogs". Every other byte separates runs. Lines end at a
// line feed; a carriage return is a separator like any other, so CRLF
// texts give the same runs and positions as LF texts.
//
// The splitter is fed the text in pieces of any size, in order, and works
// on the bytes as they come: a run that reaches the end of a piece is kept
// until the piece that ends it. Whoever converts a text to the trie's code
// page does it before feeding the bytes here, so the runs are always in
// the trie's bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace triemill::look {

// The byte that joins two letter runs into one.
inline constexpr char kApostrophe = '\'';

constexpr bool is_letter_byte(std::uint8_t c) {
  return c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

struct TextRun {
  std::string_view bytes;       // letter bytes and inner apostrophes; valid
                                // only during the call that receives it
  bool has_apostrophe = false;  // the run holds at least one apostrophe
  std::uint64_t line = 0;       // line of its first byte, from 1
  std::uint64_t column = 0;     // byte column of its first byte, from 1
};

// Receives the runs of a text, in order.
class RunSink {
 public:
  virtual ~RunSink() = default;
  virtual void run(const TextRun& run) = 0;
};

class TextSplitter {
 public:
  // Passes every run that ends inside `piece` to `sink`.
  void feed(std::string_view piece, RunSink& sink);
  // Ends the text: passes the run still open, if any, and starts over at
  // line 1 for the next text.
  void finish(RunSink& sink);

 private:
  enum class State : std::uint8_t { kBetween, kInRun, kAfterApostrophe };

  // Passes the open run, whose bytes end before `end` in `piece` (the
  // bytes kept from earlier pieces come first).
  void end_run(std::string_view piece, std::size_t end, RunSink& sink);

  State state_ = State::kBetween;
  std::uint64_t line_ = 1;
  std::uint64_t line_start_ = 0;  // offset in the text where the line began
  std::uint64_t offset_ = 0;      // offset in the text of the piece being fed
  // The open run: where it began in the current piece (when it began
  // there), the bytes of it that earlier pieces held, its position.
  std::size_t run_start_ = 0;
  bool run_carried_ = false;
  std::string carried_;
  bool run_apostrophe_ = false;
  std::uint64_t run_line_ = 0;
  std::uint64_t run_column_ = 0;
};

}  // namespace triemill::look
