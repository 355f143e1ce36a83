// The trielook command line run in-process: what each command prints, its
// exit code, and the one-line complaints for usage errors and bad files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/console.h"
#include "look/look_command.h"
#include "test_files.h"

namespace triemill::look {
namespace {

using testing::bytes;
using testing::kBatCatShared;

using testing::TempDir;
using testing::write_file;

struct Outcome {
  int code;
  std::string out;
  std::string err;
};

// Runs trielook with `args` after the program name; standard input holds
// `input`.
Outcome run(std::vector<std::string> args, const std::string& input = "") {
  TempDir dir;
  write_file(dir.file("in"), input);
  const int fd = ::open(dir.file("in").c_str(), O_RDONLY);
  EXPECT_GE(fd, 0);
  args.insert(args.begin(), "trielook");
  Console out(-1);
  Console err(-1);
  const int code = run_trielook(args, out, err, fd);
  ::close(fd);
  return {code, out.captured(), err.captured()};
}

TEST(LookCommand, UsageErrorsGiveOneLineAndExitCode2) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{}, "trielook: no trie file given; try 'trielook --help'\n"},
      {{"--bogus", "d.TRI"}, "trielook: unknown option '--bogus'; try 'trielook --help'\n"},
      {{"-x", "d.TRI"}, "trielook: unknown option '-x'; try 'trielook --help'\n"},
      {{"--dump"}, "trielook: no trie file given; try 'trielook --help'\n"},
      {{"--dump", "a", "b"}, "trielook: --dump takes one trie file; try 'trielook --help'\n"},
      {{"--stats", "a", "b"}, "trielook: --stats takes one trie file; try 'trielook --help'\n"},
      {{"--dot", "a", "b"}, "trielook: --dot takes one trie file; try 'trielook --help'\n"},
      {{"--check", "a"}, "trielook: --check takes a trie file and a word list; try 'trielook --help'\n"},
      {{"--check", "a", "b", "c"}, "trielook: --check takes a trie file and a word list; try 'trielook --help'\n"},
      {{"--sorted", "a"}, "trielook: --sorted goes with --dump; try 'trielook --help'\n"},
      {{"--dump", "--stats", "a"}, "trielook: --dump and --stats cannot be combined; try 'trielook --help'\n"},
  };
  for (const Case& c : cases) {
    const Outcome o = run(c.args);
    EXPECT_EQ(o.code, 2) << c.err;
    EXPECT_EQ(o.out, "") << c.err;
    EXPECT_EQ(o.err, c.err);
  }
}

TEST(LookCommand, HelpAndVersion) {
  const Outcome help = run({"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(help.out.rfind("Usage: trielook FILE.TRI [WORD...]\n", 0), 0u) << help.out;
  EXPECT_EQ(help.err, "");
  // --help wins over whatever else the line holds.
  EXPECT_EQ(run({"--dump", "--help", "x", "y"}).out, help.out);
  const Outcome version = run({"--version"});
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out, "trielook 1.0\n");
}

TEST(LookCommand, LooksUpArgumentsOrStandardInput) {
  TempDir dir;
  write_file(dir.file("d.TRI"), kBatCatShared);
  const std::string f = dir.file("d.TRI");
  Outcome all = run({f, "bat", "CAT"});
  EXPECT_EQ(all.code, 0);
  EXPECT_EQ(all.out, "bat\tfound\nCAT\tfound\n");
  Outcome some = run({f, "bat", "ca", "cat"});
  EXPECT_EQ(some.code, 1);
  EXPECT_EQ(some.out, "bat\tfound\nca\tmissing\ncat\tfound\n");
  // After the file name, words may look like options.
  EXPECT_EQ(run({f, "--dump"}).out, "--dump\tmissing\n");
  EXPECT_EQ(run({"--", f, "-o"}).out, "-o\tmissing\n");
  // Standard input: one word a line, carriage returns dropped, empty lines
  // skipped, the last line without a line feed still read.
  Outcome piped = run({f}, "bat\r\n\ncow\nc\rat");
  EXPECT_EQ(piped.code, 1);
  EXPECT_EQ(piped.out, "bat\tfound\ncow\tmissing\ncat\tfound\n");
  Outcome none = run({f}, "");
  EXPECT_EQ(none.code, 0);
  EXPECT_EQ(none.out, "");
}

TEST(LookCommand, DumpsStatsAndDraws) {
  TempDir dir;
  write_file(dir.file("d.TRI"), kBatCatShared);
  const std::string f = dir.file("d.TRI");
  EXPECT_EQ(run({"--dump", f}).out, "bat\ncat\n");
  EXPECT_EQ(run({"--sorted", "--dump", f}).out, "bat\ncat\n");
  const Outcome stats = run({"--stats", f});
  EXPECT_EQ(stats.code, 0);
  EXPECT_EQ(stats.out,
            "records:             5\n"
            "jump records:        1\n"
            "word ends:           1\n"
            "words:               2\n"
            "chains:              3\n"
            "longest chain:       2\n"
            "depth:               3\n"
            "unreached records:   0\n"
            "plain trie records:  6\n"
            "saved by sharing:    1 records, 4 bytes (16.7%)\n");
  const Outcome dot = run({"--dot", f});
  EXPECT_EQ(dot.code, 0);
  EXPECT_EQ(dot.out.rfind("digraph trie {\n", 0), 0u);

  // 4001 records: one word of 2 letters and 3999 unreached leaves.
  std::string big = bytes({0x61, 0, 0, 0, 0x62, 0x30, 0, 0});
  for (int k = 0; k < 3999; ++k) big += bytes({0x63, 0x30, 0, 0});
  write_file(dir.file("big.TRI"), big);
  const Outcome refused = run({"--dot", dir.file("big.TRI")});
  EXPECT_EQ(refused.code, 2);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err,
            "trielook: " + dir.file("big.TRI") + ": 4001 records are too many to draw (at most 4000)\n");
  EXPECT_NE(run({"--stats", dir.file("big.TRI")}).out.find("unreached records:   3999\n"),
            std::string::npos);
}

TEST(LookCommand, ChecksAgainstTheWordList) {
  TempDir dir;
  write_file(dir.file("d.TRI"), kBatCatShared);
  const std::string f = dir.file("d.TRI");
  // The list is read as the compiler reads it: CR dropped, one-letter
  // lines skipped, A-Z lower-cased, duplicates counted once, 0x1A ends it.
  write_file(dir.file("same.DIC"), "bat\r\nx\nCat\nbat\n\x1a" "dog\n");
  const Outcome same = run({"--check", f, dir.file("same.DIC")});
  EXPECT_EQ(same.code, 0);
  EXPECT_EQ(same.out,
            "expected: 2 distinct words\nstored:   2 distinct words\nmissing:  0\nextra:    0\n"
            "The file stores exactly the words of the list.\n");

  std::string list = "bat\n";
  for (char c = 'a'; c <= 'l'; ++c) list += std::string("q") + c + "\n";
  write_file(dir.file("other.DIC"), list);
  const Outcome other = run({"--check", f, dir.file("other.DIC")});
  EXPECT_EQ(other.code, 1);
  EXPECT_EQ(other.out,
            "expected: 13 distinct words\nstored:   2 distinct words\nmissing:  12\nextra:    1\n"
            "missing word: qa\nmissing word: qb\nmissing word: qc\nmissing word: qd\n"
            "missing word: qe\nmissing word: qf\nmissing word: qg\nmissing word: qh\n"
            "missing word: qi\nmissing word: qj\n"
            "... and 2 more missing words\n"
            "extra word: cat\n"
            "The file and the list differ.\n");

  const Outcome no_list = run({"--check", f, dir.file("none.DIC")});
  EXPECT_EQ(no_list.code, 2);
  EXPECT_EQ(no_list.err, "trielook: " + dir.file("none.DIC") + ": cannot open: No such file or directory\n");
}

TEST(LookCommand, EveryCommandRefusesADamagedFile) {
  TempDir dir;
  std::string damaged = kBatCatShared;
  damaged[18] = 0;  // the jump leads nowhere
  write_file(dir.file("d.TRI"), damaged);
  write_file(dir.file("d.DIC"), "bat\ncat\n");
  const std::string f = dir.file("d.TRI");
  const std::vector<std::vector<std::string>> commands = {
      {f, "bat"}, {f}, {"--dump", f}, {"--dump", "--sorted", f}, {"--check", f, dir.file("d.DIC")},
      {"--stats", f}, {"--dot", f}};
  for (const auto& args : commands) {
    const Outcome o = run(args, "bat\n");
    EXPECT_EQ(o.code, 2) << args[0];
    EXPECT_EQ(o.out, "") << args[0];
    EXPECT_EQ(o.err, "trielook: " + f + ": jump record 4 leads nowhere (link 0)\n") << args[0];
  }
}

}  // namespace
}  // namespace triemill::look
