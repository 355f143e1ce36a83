// Progress lines on a terminal: a large compile shows far fewer of them
// than it writes into a pipe, and the screen ends the same.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "process_runner.h"
#include "test_files.h"

namespace triemill::testing {
namespace {

// `count` words of 3 to 10 letters from a fixed pseudo-random sequence.
std::string generated_words(int count) {
  std::uint32_t state = 12345;
  auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return (state >> 16) & 0x7FFF;
  };
  std::string text;
  for (int i = 0; i < count; ++i) {
    const std::uint32_t length = 3 + next() % 8;
    for (std::uint32_t j = 0; j < length; ++j) text.push_back(static_cast<char>('a' + next() % 12));
    text.push_back('\n');
  }
  return text;
}

// What a terminal shows for `text`: a carriage return moves to the start of
// the line, where the following text overwrites what stands there; a line
// feed starts a new line (the terminal adds the carriage return).
std::vector<std::string> final_screen(const std::string& text) {
  std::vector<std::string> lines(1);
  std::size_t column = 0;
  for (char c : text) {
    if (c == '\r') {
      column = 0;
    } else if (c == '\n') {
      lines.emplace_back();
      column = 0;
    } else {
      std::string& line = lines.back();
      if (column < line.size()) {
        line[column] = c;
      } else {
        line.push_back(c);
      }
      ++column;
    }
  }
  return lines;
}

// The output cut into pieces that end in '\r' or '\n', each run of
// progress lines of one kind (the same text but for the digits) reduced
// to its last line.
std::vector<std::string> last_of_each_kind(const std::string& text) {
  auto kind = [](const std::string& piece) {
    std::string k;
    for (char c : piece) {
      if (c < '0' || c > '9') k.push_back(c);
    }
    return k;
  };
  std::vector<std::string> pieces;
  std::string piece;
  for (char c : text) {
    piece.push_back(c);
    if (c != '\r' && c != '\n') continue;
    if (!pieces.empty() && pieces.back().back() == '\r' && c == '\r' &&
        kind(pieces.back()) == kind(piece)) {
      pieces.back() = piece;
    } else {
      pieces.push_back(piece);
    }
    piece.clear();
  }
  if (!piece.empty()) pieces.push_back(piece);
  return pieces;
}

std::size_t count_cr(const std::string& text) {
  std::size_t n = 0;
  for (char c : text) n += c == '\r';
  return n;
}

// The terminal turns each line feed into CR LF; undo that.
std::string without_terminal_crlf(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out.push_back(text[i]);
  }
  return out;
}

TEST(ProgressOnTerminal, LargeCompileShowsFewerLinesAndTheSameScreen) {
  const std::string words = generated_words(50000);
  TempDir piped, terminal;
  write_file(piped.file("big.DIC"), words);
  write_file(terminal.file("big.DIC"), words);

  const RunResult pipe_run = run_program(TRIEMILL_BINARY, {"big", "-o"}, {.cwd = piped.path()});
  ASSERT_EQ(pipe_run.exit_code, 0) << pipe_run.out.substr(pipe_run.out.size() - 200);
  const TerminalRun tty_run = run_on_terminal(TRIEMILL_BINARY, {"big", "-o"}, terminal.path(), "");
  ASSERT_EQ(tty_run.result.exit_code, 0);
  EXPECT_EQ(tty_run.questions, 0);
  EXPECT_EQ(read_file(terminal.file("big.TRI")), read_file(piped.file("big.TRI")));

  const std::string shown = without_terminal_crlf(tty_run.result.out);
  const std::size_t piped_lines = count_cr(pipe_run.out);
  const std::size_t shown_lines = count_cr(shown);
  // Every 16th word, every unit and every 64th record give a line.
  ASSERT_GT(piped_lines, 50000u);
  EXPECT_LT(shown_lines * 10, piped_lines) << shown_lines << " of " << piped_lines;

  EXPECT_EQ(final_screen(shown), final_screen(pipe_run.out));
  // Nothing but progress lines is left out, and the last line of each run
  // of them is shown.
  EXPECT_EQ(last_of_each_kind(shown), last_of_each_kind(pipe_run.out));
}

}  // namespace
}  // namespace triemill::testing
