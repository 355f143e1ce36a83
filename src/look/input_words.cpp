/*
 * Splits the input into lines across buffer reads, holding at most one word and switching to
 * echoing once a line outgrows the limit.
 */
#include "look/input_words.h"

namespace triemill::look {

bool read_input_words(const File& in, std::size_t longest, Console& out, InputWordSink& sink) {
  std::string word;
  bool too_long = false;  // `word` went out already, the line goes on
  const auto line_end = [&] {
    if (too_long) {
      sink.long_line();
    } else if (!word.empty()) {
      sink.word(word);
    }
    word.clear();
    too_long = false;
  };
  char buffer[1 << 16];
  for (;;) {
    const long n = read_some(in, buffer, sizeof buffer);
    if (n < 0) return false;
    if (n == 0) break;
    for (long i = 0; i < n; ++i) {
      const char c = buffer[i];
      if (c == '\r') continue;
      if (c == '\n') {
        line_end();
      } else if (too_long) {
        out << c;
      } else {
        word.push_back(c);
        // With `longest` 3, "abcde" goes out as "abcd" here, then "e" by the branch above.
        if (word.size() > longest) {
          out << word;  // as given
          word.clear();
          too_long = true;
        }
      }
    }
  }
  // Hands on a last line without a line feed; after one, nothing is left to do.
  line_end();
  return true;
}

}  // namespace triemill::look
