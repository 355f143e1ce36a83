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
// A text read as it is (TextBytes::kAsGiven) may be UTF-8, whose
// typographic marks are bytes from 0x80 up too. There the UTF-8 of the
// quotation marks, dashes and ellipsis from U+2010 to U+2026 (but U+2019),
// of U+00AB and U+00BB and of U+2039 and U+203A separates runs, and the
// right single quotation mark U+2019 (E2 80 99) is an apostrophe like the
// byte ': "Don’t" is one run of 7 bytes. A text converted to the trie's
// code page (TextBytes::kConverted, see encoded_text.h) had its marks
// turned into plain bytes by the conversion: there the bytes are taken as
// they are, and kForeignLetter is a letter (a character the code page
// cannot hold).
//
// The splitter is fed the text in pieces of any size, in order, and works
// on the bytes as they come: a run that reaches the end of a piece is kept
// until the piece that ends it, and so are the first bytes of a mark cut
// by the end of a piece.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace triemill::look {

// The byte that joins two letter runs into one.
inline constexpr char kApostrophe = '\'';
// U+2019 in UTF-8, which joins runs as kApostrophe does in a text read as
// it is.
inline constexpr std::string_view kTypographicApostrophe = "\xe2\x80\x99";
// In a converted text: a character that the code page cannot hold.
inline constexpr char kForeignLetter = '\0';

constexpr bool is_letter_byte(std::uint8_t c) {
  return c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

enum class TextBytes : std::uint8_t { kAsGiven, kConverted };

struct TextRun {
  std::string_view bytes;       // letter bytes and inner apostrophes; valid
                                // only during the call that receives it
  bool has_apostrophe = false;  // the run holds at least one apostrophe
  bool typographic = false;     // one of them is kTypographicApostrophe
  std::uint64_t line = 0;       // line of its first byte, from 1
  std::uint64_t column = 0;     // byte column of its first byte, from 1
  std::uint64_t offset = 0;     // offset of its first byte in the text
};

// Receives the runs of a text, in order.
class RunSink {
 public:
  virtual ~RunSink() = default;
  virtual void run(const TextRun& run) = 0;
};

class TextSplitter {
 public:
  explicit TextSplitter(TextBytes kind = TextBytes::kAsGiven);

  // Passes every run that ends inside `piece` to `sink`.
  void feed(std::string_view piece, RunSink& sink);
  // Ends the text: passes the run still open, if any, and starts over at
  // line 1 for the next text.
  void finish(RunSink& sink);

 private:
  enum class State : std::uint8_t { kBetween, kInRun, kAfterApostrophe };

  // Splits `piece`; with `at_end` a mark cut by its end is letters, else
  // its bytes are kept in held_ for the next piece.
  void scan(std::string_view piece, bool at_end, RunSink& sink);
  // Passes the open run, whose bytes end before `end` in `piece` (the
  // bytes kept from earlier pieces come first).
  void end_run(std::string_view piece, std::size_t end, RunSink& sink);

  const std::uint8_t* classes_;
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
  bool run_typographic_ = false;
  std::uint8_t joiner_length_ = 1;  // bytes of the apostrophe just read
  std::uint64_t run_line_ = 0;
  std::uint64_t run_column_ = 0;
  std::uint64_t run_offset_ = 0;
  std::string held_;  // the first bytes of a mark that a piece cut
};

}  // namespace triemill::look
