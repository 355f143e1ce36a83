// The compiler end to end with -o and with diagnostic levels.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "process_runner.h"
#include "test_files.h"
#include "trie_walker.h"

namespace triemill::testing {
namespace {

// The output after the banner and its empty line.
std::string after_banner(const std::string& out) {
  const std::size_t end = out.find("\n\n");
  // The 2 skips both newlines; output without an empty line comes back whole, so a run that
  // stopped early still shows in the trace.
  return end == std::string::npos ? out : out.substr(end + 2);
}

// Six units for three words, since cat, car and cot share the c. In row 001, a leads on to t at
// 002 and has o at 004 as its alternative; a dot marks the end of a word.
const std::string kCatCarCotListing =
    "000: c  001 000 (6 00100d)\n"
    "001: a  002 004 (2 000003)\n"
    "002: t. 000 003 (0 000000)\n"
    "003: r. 000 000 (0 000000)\n"
    "004: o  005 000 (1 000005)\n"
    "005: t. 000 000 (0 000000)\n";

TEST(Levels, ListingAndPerWordLinesFollowTheLevel) {
  struct Case {
    std::vector<std::string> args;
    bool listing;
    bool word_lines;
  };
  // No number gives neither output, 1 and -1 only the listing, 2 both. The level counts on either
  // side of -o, and a 2 after 65536 still gives both.
  const Case cases[] = {
      {{"d"}, false, false},           {{"d", "1"}, true, false},
      {{"d", "2"}, true, true},        {{"d", "-1"}, true, false},
      {{"d", "-o", "2"}, true, true},  {{"d", "65536", "2"}, true, true},
      {{"d", "1", "-o"}, true, false},
  };
  for (const Case& c : cases) {
    // A fresh directory for each case, so no d.TRI from the case before raises the overwrite
    // question.
    TempDir dir;
    write_file(dir.file("d.DIC"), "cat\ncar\ncot\n");
    const RunResult r = run_program(TRIEMILL_BINARY, c.args, {.cwd = dir.path()});
    const std::string out = after_banner(r.out);
    SCOPED_TRACE(out);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(out.find(kCatCarCotListing) != std::string::npos, c.listing);
    // The counter ends in a carriage return, so the next word follows it without a newline.
    // Matching one unbroken string also shows that no counter comes between car and cot.
    EXPECT_EQ(
        out.find("processing cat\n0 words processed (3 units)\rprocessing car\nprocessing cot\n") !=
            std::string::npos,
        c.word_lines);
    // Without a listing its position would be npos, the largest value, and the second comparison
    // would fail.
    if (c.listing) {
      // The listing comes after trie building and before serialisation.
      EXPECT_LT(out.find("units allocated)\n"), out.find(kCatCarCotListing));
      EXPECT_LT(out.find(kCatCarCotListing), out.find("Sorting trie...\n"));
    }
  }
}

TEST(Compress, ListThatCutsOffAJumpTargetCompilesWithEveryWord) {
  // The endings a, ba, bb and abb, each after x and after yx, so whole subtries occur twice.
  const std::vector<std::string> words = {"xba", "yxba", "yxabb", "xabb",
                                          "yxa", "xa",   "xbb",   "yxbb"};
  TempDir dir;
  std::string text;
  for (const std::string& w : words) text += w + "\n";
  write_file(dir.file("d.DIC"), text);
  const RunResult r = run_program(TRIEMILL_BINARY, {"d", "-o"}, {.cwd = dir.path()});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("Done.\n"), std::string::npos);
  EXPECT_FALSE(file_exists(dir.file("d.TR$")));
  // Starts false, so the last check passes only if trie_words sets it.
  bool ok = false;
  EXPECT_EQ(trie_words(read_file(dir.file("d.TRI")), &ok),
            std::set<std::string>(words.begin(), words.end()));
  EXPECT_TRUE(ok);
}

TEST(Compress, OnlyALowerCaseOAsSecondCharacterSwitchesItOn) {
  struct Case {
    const char* arg;
    bool compresses;
  };
  // The first character may be anything and characters after the o are ignored; a lone o has no
  // second character.
  for (const Case& c : {Case{"-o", true}, Case{"/o", true}, Case{"xo", true}, Case{"-O", false},
                        Case{"o", false}, Case{"-oo", true}}) {
    TempDir dir;
    write_file(dir.file("d.DIC"), "bat\ncat\n");
    const RunResult r = run_program(TRIEMILL_BINARY, {"d", c.arg}, {.cwd = dir.path()});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out.find("Compressing trie...\n") != std::string::npos, c.compresses) << c.arg;
    // The shared ending of bat and cat is what compression saves here, four bytes.
    EXPECT_EQ(read_file(dir.file("d.TRI")).size(), c.compresses ? 20u : 24u) << c.arg;
  }
}

}  // namespace
}  // namespace triemill::testing
