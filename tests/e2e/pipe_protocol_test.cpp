// trielook -a as an editor drives it: the protocol's lines for each kind
// of input line, an answer flushed before the next line is sent, and every
// answer read back as a client reads it (the word found at its offset).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "process_runner.h"
#include "test_files.h"

namespace triemill {
namespace {

using testing::read_file;
using testing::run_program;
using testing::RunResult;
using testing::TempDir;
using testing::write_file;

// The list every case runs against, plain and compiled for CP850.
const char kList[] = "hello\nworld\nthe\ncat\ncats\ndon't\ncaf\u00e9\n\u00e9t\u00e9\nstop\n";

class PipeProtocol : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(dir_.file("d.DIC"), kList);
    ASSERT_EQ(run_program(TRIEMILL_BINARY, {"d"}, {.cwd = dir_.path()}).exit_code, 0);
    write_file(dir_.file("c.DIC"), kList);
    ASSERT_EQ(
        run_program(TRIEMILL_BINARY, {"--encoding=CP850", "c"}, {.cwd = dir_.path()}).exit_code, 0);
  }

  RunResult pipe(const std::vector<std::string>& args, const std::string& input) {
    return run_program(TRIELOOK_BINARY, args, {.cwd = dir_.path(), .input = input});
  }

  TempDir dir_;
};

// The lines of `text`, each without its line feed.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// The `chars` characters of the UTF-8 `line` from the character `from`.
std::string characters(const std::string& line, std::size_t from, std::size_t chars) {
  std::size_t begin = 0;
  std::size_t seen = 0;
  const auto is_continuation = [&](std::size_t i) {
    return (static_cast<std::uint8_t>(line[i]) & 0xC0) == 0x80;
  };
  for (; begin < line.size() && seen < from; ++seen) {
    ++begin;
    while (begin < line.size() && is_continuation(begin)) ++begin;
  }
  std::size_t end = begin;
  for (std::size_t k = 0; end < line.size() && k < chars; ++k) {
    ++end;
    while (end < line.size() && is_continuation(end)) ++end;
  }
  return line.substr(begin, end - begin);
}

std::size_t count_characters(const std::string& word) {
  std::size_t n = 0;
  for (char c : word) n += (static_cast<std::uint8_t>(c) & 0xC0) != 0x80;
  return n;
}

TEST_F(PipeProtocol, EachKindOfLineIsAnsweredAsTheProtocolSays) {
  struct Case {
    const char* what;
    const char* args;  // before the trie file
    const char* file;
    std::string input;     // the lines after the version line
    std::string expected;  // the output after it
  };
  const Case cases[] = {
      {"held and not held, offsets from 0", "-a", "d.TRI", "hello wrld  teh\n",
       "*\n& wrld 1 6: world\n& teh 1 12: the\n\n"},
      {"no suggestion", "-a", "d.TRI", "xyzzyq cat\n", "# xyzzyq 0\n*\n\n"},
      {"'^' is text, counted in the offset", "-a", "d.TRI", "^*cat wrld\n^\n",
       "*\n& wrld 1 6: world\n\n\n"},
      {"an empty line has its empty line", "-a", "d.TRI", "\ncat\n", "\n*\n\n"},
      {"offsets count characters", "-a", "d.TRI", "caf\u00e9 \u00e9t\u00e9 wrld\n",
       "*\n*\n& wrld 1 9: world\n\n"},
      {"a line that is not UTF-8 counts bytes", "-a", "d.TRI", "\xe9t\xe9 wrld\n",
       "# \xe9t\xe9 0\n& wrld 1 4: world\n\n"},
      {"typographic marks", "-a", "d.TRI", "Don\u2019t \u201chello\u201d\u2014wrld\n",
       "*\n*\n& wrld 1 14: world\n\n"},
      {"apostrophe pieces, one letter held", "-a", "d.TRI", "cat's wrld'x\n",
       "*\n*\n& wrld 1 6: world\n*\n\n"},
      {"suggestions in the word's case", "-a", "d.TRI", "Wrld WRLD\n",
       "& Wrld 1 0: World\n& WRLD 1 5: WORLD\n\n"},
      {"terse mode on and off", "-a", "d.TRI", "!\ncat wrld\n%\ncat\n",
       "& wrld 1 4: world\n\n*\n\n"},
      {"verbose mode", "-a", "d.TRI", "`\ncat wrld\n%\ncat\n", "* cat\n& wrld 1 4: world\n\n*\n\n"},
      {"words accepted for the run, any case", "-a", "d.TRI",
       "*wrld\n@Zork\n&don\u2019tx\nWRLD zork don'tx wrldx\n", "*\n*\n*\n& wrldx 1 17: world\n\n"},
      {"commands with nothing to do are ignored", "-a", "d.TRI", "#\n+\n-\n~tex\n$$cr\n+tex\ncat\n",
       "*\n\n"},
      {"a line without its line feed, CRLF lines", "-a", "d.TRI", "cat\r\n*wrld\r\nwrld",
       "*\n\n*\n\n"},
      {"--max", "-a --max 1", "d.TRI", "cts\n", "& cts 1 0: cats\n\n"},
      {"with --encoding: words and offsets of the UTF-8 line", "--encoding=CP850 -a", "c.TRI",
       "^l\u2019\u00e9t\u00e9 cafe\u0301 \u00e9t\u00e9x caf\u2603\n",
       "*\n*\n*\n& \u00e9t\u00e9x 1 13: \u00e9t\u00e9\n& caf\u2603 3 18: caf\u00e9, cat, cats\n\n"},
      {"with an encoding of more than a byte a character", "--encoding=UTF-8 -a", "d.TRI",
       "\u2603\u2603 caf\u00e9 \u00e9t\u00e9s wrld \u2014 caf\u00e9\n",
       "# \u2603\u2603 0\n*\n& \u00e9t\u00e9s 1 8: \u00e9t\u00e9\n& wrld 1 13: world\n*\n\n"},
      {"with --encoding: verbose mode gives the words as written", "--encoding=CP850 -a", "c.TRI",
       "`\nL\u2019\u00e9t\u00e9 don\u02bct caf\u2603s\n",
       "* L\n* \u00e9t\u00e9\n* don\u02bct\n& caf\u2603s 3 12: caf\u00e9, cats, cat\n\n"},
      {"with --encoding: accepting a word the code page lacks", "--encoding=CP850 -a", "c.TRI",
       "*caf\u2603\ncaf\u2603 CAF\u2603 caf\u2605\n",
       "*\n*\n& caf\u2605 3 10: caf\u00e9, cat, cats\n\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args;
    for (std::size_t p = 0, end; *c.args != 0; p = end + 1) {
      end = std::string(c.args).find(' ', p);
      args.push_back(std::string(c.args).substr(p, end - p));
      if (end == std::string::npos) break;
    }
    args.push_back(c.file);
    const RunResult r = pipe(args, c.input);
    EXPECT_EQ(r.exit_code, 0) << c.what << "\n" << r.err;
    const std::size_t first = r.out.find('\n');
    ASSERT_NE(first, std::string::npos) << c.what;
    EXPECT_EQ(r.out.substr(0, 5), "@(#) ") << c.what;
    EXPECT_EQ(r.out.substr(first + 1), c.expected) << c.what;
    EXPECT_EQ(r.err, "") << c.what;
  }
  // A line that is not UTF-8 with --encoding is said and answered empty.
  const RunResult r = pipe({"--encoding=CP850", "-a", "c.TRI"}, "cat\ncaf\xe9\ncat\n");
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out.substr(r.out.find('\n') + 1), "*\n\n\n*\n\n");
  EXPECT_EQ(r.err, "trielook: standard input: line 2: byte E9 is not valid UTF-8\n");
}

// As a client reads the answers: each text line gets lines up to an empty
// one, each in one of the protocol's forms, and the word of each "&" and
// "#" line is found in the text line at its offset.
TEST_F(PipeProtocol, AClientFindsEveryWordAtItsOffset) {
  const std::vector<std::string> text = {
      "^The cta sat on teh mat, didn\u2019t it? \u201cWrld\u201d\u2014hello\u2026",
      "^caf\u00e9 \u00e9t\u00e9s \u00abhelo\u00bb   x  zzqx rock'n'rol",
      "^",
      "^   leading and trailing   ",
  };
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-a", "d.TRI"},
        std::vector<std::string>{"--encoding=CP850", "-a", "c.TRI"}}) {
    std::string input;
    for (const std::string& line : text) input += line + "\n";
    const RunResult r = pipe(args, input);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::vector<std::string> out = lines_of(r.out);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0].substr(0, 5), "@(#) ");
    std::size_t k = 1;
    int misses = 0;
    for (const std::string& line : text) {
      for (; k < out.size() && !out[k].empty(); ++k) {
        const std::string& a = out[k];
        if (a == "*") continue;
        ASSERT_TRUE(a[0] == '&' || a[0] == '#') << a;
        const std::size_t word_end = a.find(' ', 2);
        const std::string word = a.substr(2, word_end - 2);
        std::size_t offset = 0;
        if (a[0] == '&') {
          const std::size_t count_end = a.find(' ', word_end + 1);
          const std::size_t colon = a.find(": ", count_end);
          ASSERT_NE(colon, std::string::npos) << a;
          offset = std::stoul(a.substr(count_end + 1, colon - count_end - 1));
          // COUNT suggestions, separated by ", ".
          std::size_t commas = 0;
          for (std::size_t p = colon; (p = a.find(", ", p + 1)) != std::string::npos;) ++commas;
          EXPECT_EQ(std::stoul(a.substr(word_end + 1, count_end - word_end - 1)), commas + 1) << a;
        } else {
          offset = std::stoul(a.substr(word_end + 1));
        }
        EXPECT_EQ(characters(line, offset, count_characters(word)), word) << a;
        ++misses;
      }
      ASSERT_LT(k, out.size()) << "no empty line after " << line;
      ++k;
    }
    EXPECT_EQ(k, out.size());
    // cta sat on teh mat didn it Wrld, étés helo zzqx rock rol, leading
    // and trailing.
    EXPECT_EQ(misses, 16);
  }
}

// Each answer comes out before the next line is sent, as an editor waits
// for the empty line before it sends more.
TEST_F(PipeProtocol, EachAnswerIsFlushedBeforeTheNextLine) {
  testing::StartedProgram p =
      testing::start_program(TRIELOOK_BINARY, {"-a", "d.TRI"}, {.cwd = dir_.path(), .input = ""});
  ASSERT_GT(p.pid, 0);
  const auto answered = [&p](std::size_t lines) {
    return [&p, lines] {
      std::size_t n = 0;
      for (char c : p.result.out) n += c == '\n';
      return n >= lines;
    };
  };
  testing::read_for(p, 10000, answered(1));
  EXPECT_EQ(p.result.out.substr(0, 5), "@(#) ");
  p.input += "^cat wrld\n";
  testing::read_for(p, 10000, answered(4));
  EXPECT_EQ(p.result.out.substr(p.result.out.find('\n') + 1), "*\n& wrld 1 5: world\n\n");
  p.input += "!\n^teh cat\n";
  testing::read_for(p, 10000, answered(6));
  const RunResult r = testing::finish_program(p);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out.substr(r.out.find('\n') + 1), "*\n& wrld 1 5: world\n\n& teh 1 1: the\n\n");
}

}  // namespace
}  // namespace triemill
