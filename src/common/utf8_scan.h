// Looks at a text as it is read, in pieces, to tell whether it is UTF-8
// with characters beyond ASCII: such a list, compiled as it is, stores
// those characters as UTF-8 bytes, which an editor working in a DOS code
// page never matches. The text ends at its first end-of-text byte (0x1A),
// as a word list does. Costs little on the common ASCII bytes: sixteen are
// looked at a time where the processor allows it.
#pragma once

#include <cstddef>
#include <string>

namespace triemill {

class Utf8Scan {
 public:
  // Looks at the next `size` bytes of the text.
  void feed(const char* data, std::size_t size);

  // After the whole text: true when it is valid UTF-8 and holds at least
  // one character beyond ASCII.
  bool is_utf8_beyond_ascii() const { return is_valid() && first_line_ > 0; }
  // After the whole text: true when it is valid UTF-8.
  bool is_valid() const { return valid_ && pending_ == 0; }

  // The line (from 1) of the first character beyond ASCII, its code
  // point, and the line's text (carriage returns dropped, at most
  // kMaxLineShown bytes); only when there is one. Once a byte is found
  // that is not UTF-8 the rest is not looked at: the line's text is whole
  // only for a text in UTF-8.
  std::size_t first_line() const { return first_line_; }
  long first_character() const { return first_character_; }
  const std::string& first_line_text() const { return line_text_; }

  static constexpr std::size_t kMaxLineShown = 80;

 private:
  // Checks the UTF-8 sequences of [p, end), no longer searching for the
  // first character beyond ASCII.
  void validate(const unsigned char* p, const unsigned char* end);
  // Adds bytes of the first such character's line, up to its line feed.
  void keep_line(const char* p, const char* end);

  bool ended_ = false;  // an end-of-text byte was seen
  bool valid_ = true;
  std::size_t lines_before_ = 0;  // line feeds before the current piece (while searching)
  std::size_t first_line_ = 0;    // 0 until a character beyond ASCII is found
  long first_character_ = -1;
  std::string line_text_;   // the current line so far (while searching), then that line
  bool line_done_ = false;  // line_text_ holds the whole line
  // A sequence that a piece ended in the middle of: its value so far and
  // how many continuation bytes it still needs.
  long partial_ = 0;
  int pending_ = 0;
  long smallest_ = 0;        // the least value its length may encode
  bool want_first_ = false;  // the partial sequence is the first character beyond ASCII
};

}  // namespace triemill
