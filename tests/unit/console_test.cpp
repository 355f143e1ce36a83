// The Console's coalescing of progress lines, on a clock the test moves.
#include "common/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace triemill {
namespace {

// Plays scripted output through a Console and compares the resulting bytes, which come from
// captured() when the descriptor is -1 and otherwise from a pipe or a temporary file. Time is the
// shared fake_now, which the Console reads through fake_clock, so waits are exact and no test
// sleeps. Each run sets fake_now before it builds its Console, since an earlier run leaves its own
// time behind. Most tests compare with literal text, while the block test compares two ways of
// printing the same lines.
long long fake_now = 0;
long long fake_clock() { return fake_now; }

// One step of output: a progress line, other text, or the clock moving on.
struct Step {
  enum Kind { kProgress, kText, kWait } kind;
  std::string text;
  // Used by kWait steps only; the default lets the other two builders leave it out.
  long long ms = 0;
};

Step progress(std::string text) { return {Step::kProgress, std::move(text)}; }
Step text(std::string text) { return {Step::kText, std::move(text)}; }
Step wait(long long ms) { return {Step::kWait, "", ms}; }

std::string play(const std::vector<Step>& steps, bool coalescing) {
  fake_now = 1000;
  Console out(-1);
  out.set_coalescing(coalescing, fake_clock);
  for (const Step& s : steps) {
    if (s.kind == Step::kProgress) out.progress() << s.text;
    if (s.kind == Step::kText) out << s.text;
    if (s.kind == Step::kWait) fake_now += s.ms;
  }
  // A script may end on a held line, and its expected text includes that line, so flush comes
  // before captured.
  out.flush();
  return out.captured();
}

struct Case {
  const char* name;
  std::vector<Step> steps;
  std::string expected;  // with coalescing on
};

TEST(ConsoleProgress, CoalescesLinesWithinFiftyMilliseconds) {
  const std::vector<Case> cases = {
      {"first shown, rest held, last one before text printed",
       {progress("1 of 9\r"), progress("2 of 9\r"), progress("3 of 9\r"), text("done\n")},
       "1 of 9\r3 of 9\rdone\n"},
      {"lines 50 ms apart are all shown",
       {progress("1\r"), wait(50), progress("2\r"), wait(60), progress("3\r")},
       "1\r2\r3\r"},
      {"a line held 49 ms is replaced",
       {progress("1\r"), wait(49), progress("2\r"), progress("3\r"), wait(1), progress("4\r"),
        text("x\n")},
       "1\r4\rx\n"},
      {"the interval counts from the last line shown",
       {progress("1\r"), wait(30), progress("2\r"), wait(30), progress("3\r"), wait(30),
        progress("4\r")},
       "1\r3\r4\r"},
      {"a held line longer than the next one is printed, not dropped",
       {progress("1 of 9\r"), progress("100 of 900\r"), progress("2\r"), progress("3\r")},
       "1 of 9\r100 of 900\r3\r"},
      {"a held line is printed at the end",
       {text("Sorting\n"), progress("0 of 5\r"), progress("1 of 5\r")},
       "Sorting\n0 of 5\r1 of 5\r"},
      {"each kind keeps its last line",
       {progress("a1\r"), progress("a2\r"), text("\n"), progress("b1\r"), progress("b2\r"),
        text("end\n")},
       "a1\ra2\r\nb2\rend\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(play(c.steps, true), c.expected) << c.name;
    // Without coalescing every byte goes out as written.
    std::string all;
    // Wait steps have empty text, so they add nothing here.
    for (const Step& s : c.steps) all += s.text;
    EXPECT_EQ(play(c.steps, false), all) << c.name;
  }
}

TEST(ConsoleProgress, NumbersInsideAProgressLineStayWithIt) {
  fake_now = 0;
  Console out(-1);
  out.set_coalescing(true, fake_clock);
  for (long i = 0; i < 5; ++i) out.progress() << i << " of " << 4L << '\r';
  out.set_coalescing(false);  // prints the line held back
  EXPECT_EQ(out.captured(), "0 of 4\r4 of 4\r");
}

TEST(ConsoleProgress, ShownLineReachesTheDescriptorAtOnce) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The write end stays open, so a read from the empty pipe would block; non-blocking, it returns
  // -1, which the held-back check below relies on.
  ASSERT_EQ(fcntl(fds[0], F_SETFL, O_NONBLOCK), 0);
  fake_now = 0;
  {
    // The inner scope ends the Console before the last read, which expects the held line to have
    // been written by then.
    Console out(fds[1]);
    out.set_coalescing(true, fake_clock);
    out << "Sorting trie...\n";
    out.progress() << 0L << " of " << 6L << " sorted\r";
    char buf[64];
    const ssize_t n = read(fds[0], buf, sizeof buf);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(buf, static_cast<std::size_t>(n)), "Sorting trie...\n0 of 6 sorted\r");
    out.progress() << 1L << " of " << 6L << " sorted\r";  // held back
    EXPECT_LT(read(fds[0], buf, sizeof buf), 0);
  }
  char buf[64];
  const ssize_t n = read(fds[0], buf, sizeof buf);
  // A failed read gives -1, which as a size would be enormous; an empty string fails the
  // comparison instead.
  EXPECT_EQ(std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0), "1 of 6 sorted\r");
  close(fds[0]);
  close(fds[1]);
}

TEST(Console, DroppingProgressLeavesEveryOtherTextAsItIs) {
  // The progress lines are 100 ms apart, so coalescing alone would show them all; only dropping
  // can remove them.
  const std::vector<Step> steps = {
      progress("1 of 9\r"), text("Sorting...\n"), wait(100), progress("2 of 9\r"), wait(100),
      progress("3 of 9\r"), text(" 9 units\n")};
  for (bool coalescing : {false, true}) {
    fake_now = 1000;
    Console out(-1);
    out.set_coalescing(coalescing, fake_clock);
    out.set_dropping_progress(true);
    EXPECT_FALSE(out.shows_progress());
    for (const Step& s : steps) {
      if (s.kind == Step::kProgress) out.progress() << s.text;
      if (s.kind == Step::kText) out << s.text;
      if (s.kind == Step::kWait) fake_now += s.ms;
    }
    out.flush();
    EXPECT_EQ(out.captured(), "Sorting...\n 9 units\n") << coalescing;
  }
}

// What a Console writing to a file puts there for text, a progress block of
// `block_lines` lines and text again, in one of its modes.
std::string through_file(std::size_t block_lines, bool block, bool coalescing, bool dropping) {
  std::FILE* file = std::tmpfile();
  if (file == nullptr) return "(no temporary file)";
  std::string lines;
  for (std::size_t i = 0; i < block_lines; ++i)
    lines += " Processing unit " + std::to_string(i) + " (0%)\r";
  fake_now = 1000;
  {
    // The Console must be gone before the rewind so that all its output is in the file. It writes
    // to the descriptor beneath the stream, and fclose closes that descriptor later.
    Console out(fileno(file));
    out.set_coalescing(coalescing, fake_clock);
    out.set_dropping_progress(dropping);
    out << "Compressing trie...\n";
    if (block) {
      out.progress_block(lines);
    } else {
      out.progress() << lines;
    }
    out << " Compression reduced 0 sub-tries\n";
  }
  std::string bytes;
  std::rewind(file);
  // An int keeps a 0xFF byte distinct from EOF.
  for (int c; (c = std::fgetc(file)) != EOF;) bytes.push_back(static_cast<char>(c));
  std::fclose(file);
  return bytes;
}

TEST(ConsoleProgress, BlockOfLinesGivesTheBytesOfOneProgressText) {
  // Small blocks go through the buffer, large ones straight to the file
  // between what was printed before and after them.
  for (std::size_t lines : {std::size_t{3}, std::size_t{3000}, std::size_t{20000}}) {
    for (bool coalescing : {false, true}) {
      for (bool dropping : {false, true}) {
        EXPECT_EQ(through_file(lines, true, coalescing, dropping),
                  through_file(lines, false, coalescing, dropping))
            << lines << " lines, coalescing " << coalescing << ", dropping " << dropping;
      }
    }
  }
  // Equal results could both be too short, so this checks the size: 20000 lines of 24 to 28 bytes
  // come to about 549,000, well above 262,144.
  EXPECT_GT(through_file(20000, true, false, false).size(), std::size_t{1} << 18);
}

}  // namespace
}  // namespace triemill
