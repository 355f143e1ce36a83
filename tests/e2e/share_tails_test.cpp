// triemill --share-tails end to end: the option's use, the file it writes
// and what trielook makes of it, and the record limit counted on the file
// with the tails shared.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "process_runner.h"
#include "test_files.h"
#include "trie_walker.h"

namespace triemill::testing {
namespace {

// Three chains (below p, q and r) end in the same b.
const std::string kThreeChains = "pxa\npb\nqya\nqb\nrza\nrb\n";

TEST(ShareTails, NeedsTheCompressionSwitch) {
  const std::vector<std::vector<std::string>> commands = {
      {"--share-tails", "d"}, {"--share-tails", "d", "1"}, {"--share-tails", "d", "-O"}};
  for (const std::vector<std::string>& args : commands) {
    TempDir dir;
    write_file(dir.file("d.DIC"), kThreeChains);
    const RunResult r = run_program(TRIEMILL_BINARY, args, {.cwd = dir.path()});
    EXPECT_EQ(r.exit_code, 1) << args.size();
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "triemill: option '--share-tails' needs the compression switch -o after BASE\n"
              "Usage: triemill [OPTION...] BASE [SWITCH [LEVEL]]\n"
              "Try 'triemill --help' for more information.\n");
    EXPECT_FALSE(file_exists(dir.file("d.TRI")));
    EXPECT_FALSE(file_exists(dir.file("d.TR$")));
  }
}

TEST(ShareTails, WritesFewerRecordsThatTrielookReadsAsTheList) {
  TempDir dir;
  write_file(dir.file("d.DIC"), kThreeChains);
  const RunResult o = run_program(TRIEMILL_BINARY, {"--quiet", "d", "-o"}, {.cwd = dir.path()});
  ASSERT_EQ(o.exit_code, 0) << o.out;
  const std::string o_file = read_file(dir.file("d.TRI"));
  const RunResult r = run_program(TRIEMILL_BINARY, {"--quiet", "--yes", "--share-tails", "d", "-o"},
                                  {.cwd = dir.path()});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("Creating trie structure...\n 6 words processed (12 units allocated)\n"
                       "Sharing tails...\n Sharing tails saved 2 records\n"
                       "Sorting trie...\n 10 units left after compression and sort.\n"
                       "Updating links...\nDone.\n"),
            std::string::npos)
      << r.out;
  const std::string file = read_file(dir.file("d.TRI"));
  EXPECT_EQ(o_file.size(), 12u * 4);
  EXPECT_EQ(file.size(), 10u * 4);
  bool ok = false;
  EXPECT_EQ(trie_words(file, &ok), trie_words(o_file));
  EXPECT_TRUE(ok);

  const RunResult check =
      run_program(TRIELOOK_BINARY, {"--check", "d.TRI", "d.DIC"}, {.cwd = dir.path()});
  EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
  EXPECT_NE(check.out.find("The file stores exactly the words of the list."), std::string::npos);

  const RunResult stats = run_program(TRIELOOK_BINARY, {"--stats", "d.TRI"}, {.cwd = dir.path()});
  EXPECT_EQ(stats.exit_code, 0);
  EXPECT_NE(stats.out.find("records:             10\n"), std::string::npos) << stats.out;
  EXPECT_TRUE(stats.out.ends_with("tails shared:        2 records saved\n")) << stats.out;
  // A file with only whole chains shared has no such line.
  write_file(dir.file("o.TRI"), o_file);
  const RunResult o_stats = run_program(TRIELOOK_BINARY, {"--stats", "o.TRI"}, {.cwd = dir.path()});
  EXPECT_EQ(o_stats.out.find("tails shared"), std::string::npos) << o_stats.out;

  const RunResult dump = run_program(TRIELOOK_BINARY, {"--dump", "d.TRI"}, {.cwd = dir.path()});
  EXPECT_EQ(dump.out, "pxa\npb\nqya\nqb\nrza\nrb\n");
  const RunResult unknown = run_program(TRIELOOK_BINARY, {"--unknown", "d.TRI"},
                                        {.cwd = dir.path(), .input = "qb rb sb qbb pyb\n"});
  EXPECT_EQ(unknown.out, "sb\nqbb\npyb\n");
  const RunResult suggest =
      run_program(TRIELOOK_BINARY, {"--suggest", "d.TRI", "qyb"}, {.cwd = dir.path()});
  EXPECT_TRUE(suggest.out.starts_with("qyb: qb, qya,")) << suggest.out << suggest.err;

  // The y and the z lead into the tail b of the chain below p; the
  // x's link to it is an ordinary alternative.
  const RunResult dot = run_program(TRIELOOK_BINARY, {"--dot", "d.TRI"}, {.cwd = dir.path()});
  EXPECT_EQ(dot.exit_code, 0);
  std::size_t tails = 0;
  for (std::size_t at = 0; (at = dot.out.find("label=\"shared tail\"", at)) != std::string::npos;
       ++at) {
    ++tails;
  }
  EXPECT_EQ(tails, 2u) << dot.out;
  const RunResult below =
      run_program(TRIELOOK_BINARY, {"--dot", "--prefix=q", "d.TRI"}, {.cwd = dir.path()});
  EXPECT_EQ(below.exit_code, 0) << below.err;
  EXPECT_NE(below.out.find("digraph trie {"), std::string::npos);
}

// A list whose chains all differ but end alike: every prefix of four
// letters has the letters a to h below it, a with the number of the
// prefix spelled below it.
std::string alike_endings(int prefixes) {
  std::string text;
  for (int i = 0; i < prefixes; ++i) {
    std::string p;
    for (int n = i, k = 0; k < 4; ++k, n /= 26) p += static_cast<char>('a' + n % 26);
    text += p + 'a';
    for (char c : std::to_string(i)) text += static_cast<char>('k' + (c - '0'));
    text += '\n';
    for (char c = 'b'; c <= 'h'; ++c) text += p + c + '\n';
  }
  return text;
}

TEST(ShareTails, TheRecordLimitCountsTheSharedFile) {
  TempDir dir;
  write_file(dir.file("d.DIC"), alike_endings(110000));
  const RunResult o =
      run_program(TRIEMILL_BINARY, {"--quiet", "--large", "d", "-o"}, {.cwd = dir.path()});
  EXPECT_EQ(o.exit_code, 2) << o.out;
  EXPECT_NE(o.out.find("ERROR: dictionary is too large."), std::string::npos);
  const RunResult r =
      run_program(TRIEMILL_BINARY, {"--quiet", "--yes", "--large", "--share-tails", "d", "-o"},
                  {.cwd = dir.path()});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  const std::string file = read_file(dir.file("d.TRI"));
  EXPECT_LE(file.size(), std::size_t{1} << 22);
  const RunResult check =
      run_program(TRIELOOK_BINARY, {"--check", "d.TRI", "d.DIC"}, {.cwd = dir.path()});
  EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
}

}  // namespace
}  // namespace triemill::testing
