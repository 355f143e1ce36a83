// The trielook command line run in-process: what each command prints, its
// exit code, and the one-line complaints for usage errors and bad files.
#include "look/look_command.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/file_io.h"
#include "in_process.h"
#include "look/input_words.h"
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
      {{"--check", "a"},
       "trielook: --check takes a trie file and a word list; try 'trielook --help'\n"},
      {{"--check", "a", "b", "c"},
       "trielook: --check takes a trie file and a word list; try 'trielook --help'\n"},
      {{"--sorted", "a"}, "trielook: --sorted goes with --dump; try 'trielook --help'\n"},
      {{"--dump", "--stats", "a"},
       "trielook: --dump and --stats cannot be combined; try 'trielook --help'\n"},
      {{"--prefix=ab", "a"},
       "trielook: --prefix goes with --dot or --dump; try 'trielook --help'\n"},
      {{"--stats", "--prefix=ab", "a"},
       "trielook: --prefix goes with --dot or --dump; try 'trielook --help'\n"},
      {{"--dot", "--prefix=", "a"},
       "trielook: --prefix needs a word: --prefix=WORD; try 'trielook --help'\n"},
      {{"--json", "a"}, "trielook: --json goes with --stats or --check; try 'trielook --help'\n"},
      {{"--dump", "--json", "a"},
       "trielook: --json goes with --stats or --check; try 'trielook --help'\n"},
      {{"--unknown", "--check", "a", "b"},
       "trielook: --unknown and --check cannot be combined; try 'trielook --help'\n"},
      {{"--suggest", "--dump", "a"},
       "trielook: --dump and --suggest cannot be combined; try 'trielook --help'\n"},
      {{"--lines", "a"}, "trielook: --lines goes with --unknown; try 'trielook --help'\n"},
      {{"--suggest", "--lines", "a"},
       "trielook: --lines goes with --unknown; try 'trielook --help'\n"},
      {{"--unknown", "--max", "3", "a"},
       "trielook: --max goes with --suggest; try 'trielook --help'\n"},
      {{"--suggest", "--max", "0", "a"},
       "trielook: --max takes a number from 1 to 100000; try 'trielook --help'\n"},
      {{"--suggest", "--max=100001", "a"},
       "trielook: --max takes a number from 1 to 100000; try 'trielook --help'\n"},
      {{"--suggest", "--max", "-1", "a"},
       "trielook: --max takes a number from 1 to 100000; try 'trielook --help'\n"},
      {{"--suggest", "--max"},
       "trielook: --max takes a number from 1 to 100000; try 'trielook --help'\n"},
      {{"--unknown"}, "trielook: no trie file given; try 'trielook --help'\n"},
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

// What read_input_words hands on, in order: "w:WORD" for a word, "long"
// for the end of a long line.
class RecordingSink : public InputWordSink {
 public:
  void word(const std::string& word) override { events.push_back("w:" + word); }
  void long_line() override { events.push_back("long"); }
  std::vector<std::string> events;
};

TEST(LookInputWords, LinesUpToTheLimitAreWordsLongerOnesAreEchoed) {
  const std::string limit(5, 'a');
  const std::string over(6, 'b');
  // Longer than one read of the input, so that the echo spans reads.
  const std::string endless(70000, 'c');
  struct Case {
    std::string input;
    std::vector<std::string> events;
    std::string echoed;
  } cases[] = {
      {"", {}, ""},
      {"ab\r\n\n\r\ncd", {"w:ab", "w:cd"}, ""},
      {limit + "\n" + over + "\nx\n", {"w:" + limit, "long", "w:x"}, over},
      // A carriage return is dropped from a long line too; the last line
      // is long without a line feed.
      {"bbb\rbbbb\n" + endless, {"long", "long"}, "bbbbbbb" + endless},
      {"a\rb\r\n", {"w:ab"}, ""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_file(dir.file("in"), c.input);
    const File in = open_for_reading(dir.file("in"));
    ASSERT_TRUE(in.is_open());
    Console out(-1);
    RecordingSink sink;
    EXPECT_TRUE(read_input_words(in, limit.size(), out, sink));
    EXPECT_EQ(sink.events, c.events) << c.input.substr(0, 40);
    EXPECT_EQ(out.captured(), c.echoed) << c.input.substr(0, 40);
  }
  // A directory cannot be read: false, with the reason kept.
  TempDir dir;
  const File in = open_for_reading(dir.path());
  ASSERT_TRUE(in.is_open());
  Console out(-1);
  RecordingSink sink;
  EXPECT_FALSE(read_input_words(in, limit.size(), out, sink));
  EXPECT_NE(in.error(), 0);
  EXPECT_TRUE(sink.events.empty());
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
  EXPECT_EQ(refused.err, "trielook: " + dir.file("big.TRI") +
                             ": 4001 records are too many to draw (at most 4000); "
                             "--prefix=WORD draws the part below a prefix\n");
  EXPECT_NE(run({"--stats", dir.file("big.TRI")}).out.find("unreached records:   3999\n"),
            std::string::npos);
}

TEST(LookCommand, ChecksAgainstTheWordList) {
  TempDir dir;
  write_file(dir.file("d.TRI"), kBatCatShared);
  const std::string f = dir.file("d.TRI");
  // The list is read as the compiler reads it: CR dropped, one-letter
  // lines skipped, A-Z lower-cased, duplicates counted once, 0x1A ends it.
  write_file(dir.file("same.DIC"),
             "bat\r\nx\nCat\nbat\n\x1a"
             "dog\n");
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
  EXPECT_EQ(no_list.err,
            "trielook: " + dir.file("none.DIC") + ": cannot open: No such file or directory\n");
}

TEST(LookCommand, EveryCommandRefusesADamagedFile) {
  TempDir dir;
  std::string damaged = kBatCatShared;
  damaged[18] = 0;  // the jump leads nowhere
  write_file(dir.file("d.TRI"), damaged);
  write_file(dir.file("d.DIC"), "bat\ncat\n");
  const std::string f = dir.file("d.TRI");
  const std::vector<std::vector<std::string>> commands = {{f, "bat"},
                                                          {f},
                                                          {"--dump", f},
                                                          {"--dump", "--sorted", f},
                                                          {"--check", f, dir.file("d.DIC")},
                                                          {"--stats", f},
                                                          {"--dot", f},
                                                          {"--unknown", f},
                                                          {"--unknown", "--lines", f, "-"},
                                                          {"--suggest", f, "bat"},
                                                          {"--suggest", f}};
  for (const auto& args : commands) {
    const Outcome o = run(args, "bat\n");
    EXPECT_EQ(o.code, 2) << args[0];
    EXPECT_EQ(o.out, "") << args[0];
    EXPECT_EQ(o.err, "trielook: " + f + ": jump record 4 leads nowhere (link 0)\n") << args[0];
  }
}

TEST(LookCommand, DrawsWhatLiesBelowAPrefix) {
  TempDir dir;
  write_file(dir.file("d.TRI"), kBatCatShared);
  const std::string f = dir.file("d.TRI");
  // Below c: its jump, drawn dashed into the a-t chain that bat shares,
  // which is drawn once; b and the root chain's link to c stay out. The
  // prefix is looked up as words are: C finds c.
  const Outcome below_c = run({"--dot", "--prefix=C", f});
  EXPECT_EQ(below_c.code, 0) << below_c.err;
  EXPECT_EQ(below_c.out,
            "digraph trie {\n"
            "  // solid: next level; blue: next alternative; dashed: jump\n"
            "  node [shape=box, fontname=\"monospace\"];\n"
            "  r1 [label=\"1: a\"];\n"
            "  r2 [label=\"2: t\", peripheries=2];\n"
            "  r3 [label=\"3: c\"];\n"
            "  r4 [label=\"4: jump\", shape=ellipse, style=dashed];\n"
            "  r1 -> r2;\n"
            "  r3 -> r4;\n"
            "  r4 -> r1 [style=dashed];\n"
            "  { rank=same; r1; }\n"
            "  { rank=same; r2; }\n"
            "  { rank=same; r3; }\n"
            "  subgraph cluster_legend {\n"
            "    label=\"legend\"; fontname=\"monospace\"; color=gray;\n"
            "    legend_word [label=\"double border:\\na word ends here\", peripheries=2];\n"
            "    legend_jump [label=\"dashed: a jump into\\na shared sub-trie\", shape=ellipse, "
            "style=dashed];\n"
            "    legend_edges [shape=plaintext, label=\"solid: next letter\\l"
            "blue: alternative letter\\ldashed: the shared sub-trie\\l\"];\n"
            "  }\n"
            "}\n");
  // A longer prefix labels its last record with all of it; a word that
  // ends there keeps its double border, and nothing lies below it.
  const Outcome below_bat = run({"--dot", "--prefix=bat", f});
  EXPECT_EQ(below_bat.code, 0);
  EXPECT_NE(below_bat.out.find("  r2 [label=\"2: bat\", peripheries=2];\n"), std::string::npos)
      << below_bat.out;
  EXPECT_EQ(below_bat.out.find("->"), std::string::npos) << below_bat.out;

  for (const char* missing : {"x", "cab", "batz"}) {
    const Outcome o = run({"--dot", std::string("--prefix=") + missing, f});
    EXPECT_EQ(o.code, 2) << missing;
    EXPECT_EQ(o.out, "") << missing;
    EXPECT_EQ(o.err, "trielook: " + f + ": no word begins with '" + missing + "'\n");
  }
}

TEST(LookCommand, APrefixTooLargeToDrawNamesItsSizeAndAsksForALongerOne) {
  // Below a: 160 letters with 25 words each, 4161 records; below any a
  // and one of the 160 letters, 26.
  std::string seconds;
  for (int c = 0x80; c <= 0xFF; ++c) seconds += static_cast<char>(c);
  seconds += "0123456789abcdefghijklmnopqrstuv";
  std::string list;
  for (char second : seconds) {
    for (char third = 'a'; third < 'z'; ++third) list += std::string{'a', second, third, '\n'};
  }
  const testing::InProcessResult compiled = testing::compile_in_process(list, false);
  ASSERT_FALSE(compiled.status) << compiled.status->message;
  TempDir dir;
  write_file(dir.file("big.TRI"), compiled.trie_file);
  const Outcome refused = run({"--dot", "--prefix=a", dir.file("big.TRI")});
  EXPECT_EQ(refused.code, 2);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, "trielook: " + dir.file("big.TRI") +
                             ": the prefix 'a' holds 4161 records, too many to draw (at most "
                             "4000); try a longer prefix\n");
  const Outcome drawn = run({"--dot", "--prefix=a0", dir.file("big.TRI")});
  EXPECT_EQ(drawn.code, 0) << drawn.err;
  EXPECT_EQ(std::count(drawn.out.begin(), drawn.out.end(), '\n'),
            // header 3, 26 nodes, 25 next-level and alternative edges, 2 ranks, legend 6, end 1
            3 + 26 + 25 + 2 + 6 + 1)
      << drawn.out;
}

}  // namespace
}  // namespace triemill::look

namespace triemill::look {
namespace {

// The trie file of `list`, compiled in-process, written to `path`.
void compile_to(const std::string& path, const std::string& list, bool optimize) {
  testing::InProcessResult r = testing::compile_in_process(list, optimize);
  ASSERT_FALSE(r.status) << r.status->message;
  write_file(path, r.trie_file);
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    out.push_back(text.substr(start, end - start));
  }
  return out;
}

// --dump --prefix gives, in the same order, exactly the words of --dump
// (or --dump --sorted) that begin with the prefix lower-cased, for every
// prefix of every stored word and for prefixes no word begins with.
TEST(LookCommand, DumpsTheWordsThatBeginWithAPrefix) {
  const std::string list =
      "bat\nbats\nbath\nbathe\ncat\ncats\ncatch\ncar\ncard\ncart\nmat\nmats\nmath\nrat\nrats\n"
      "don't\ndo\ndog\ndogs\nzebra\n";
  for (bool optimize : {false, true}) {
    TempDir dir;
    const std::string f = dir.file("d.TRI");
    compile_to(f, list, optimize);
    for (bool sorted : {false, true}) {
      std::vector<std::string> args = {"--dump", f};
      if (sorted) args.insert(args.begin(), "--sorted");
      const std::vector<std::string> all = lines(run(args).out);
      ASSERT_EQ(all.size(), 20u);
      std::vector<std::string> prefixes = {"x", "catz", "bathes", "B", "CAT", "Don'", "zebras"};
      for (const std::string& w : all) {
        for (std::size_t n = 1; n <= w.size(); ++n) prefixes.push_back(w.substr(0, n));
      }
      for (const std::string& prefix : prefixes) {
        std::string folded = prefix;
        std::transform(folded.begin(), folded.end(), folded.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
        std::string expected;
        for (const std::string& w : all) {
          if (w.starts_with(folded)) expected += w + "\n";
        }
        std::vector<std::string> with = args;
        with.insert(with.begin(), "--prefix=" + prefix);
        const Outcome o = run(with);
        EXPECT_EQ(o.out, expected) << prefix << (sorted ? " sorted" : "");
        // No word: exit code 1, as a word missing, and nothing said.
        EXPECT_EQ(o.code, expected.empty() ? 1 : 0) << prefix;
        EXPECT_EQ(o.err, "") << prefix;
      }
    }
  }
}

// With --encoding the prefix is typed in UTF-8 and the words come out in
// UTF-8; --dot shows the letters of the code page as their characters.
TEST(LookCommand, PrefixesAndDrawingsThroughAnEncoding) {
  TempDir dir;
  const std::string f = dir.file("d.TRI");
  compile_to(f, "caf\x82\ncaf\x82s\ncafard\n\x82t\x82\n\x82t\x82s\n", false);
  Outcome o = run({"--encoding=CP850", "--dump", "--sorted", "--prefix=caf\u00e9", f});
  EXPECT_EQ(o.out, "caf\u00e9\ncaf\u00e9s\n");
  o = run({"--encoding=CP850", "--dump", "--prefix=\u00c9t", f});
  EXPECT_EQ(o.out, "");  // only A-Z are lower-cased: 0x90 is not 0x82
  EXPECT_EQ(o.code, 1);
  o = run({"--encoding=CP850", "--dump", "--prefix=\u20ac", f});
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.err, "trielook: '\u20ac': U+20AC cannot be written in CP850\n");

  const Outcome plain = run({"--dot", f});
  const Outcome shown = run({"--encoding=CP850", "--dot", f});
  EXPECT_EQ(shown.code, 0) << shown.err;
  EXPECT_NE(plain.out.find(": 0x82\""), std::string::npos) << plain.out;
  EXPECT_EQ(shown.out.find("0x82"), std::string::npos) << shown.out;
  // The same drawing, each 0x82 label shown as é.
  std::string expected = plain.out;
  for (std::size_t p; (p = expected.find("0x82")) != std::string::npos;) {
    expected.replace(p, 4, "\u00e9");
  }
  EXPECT_EQ(shown.out, expected);
  o = run({"--encoding=CP850", "--dot", "--prefix=\u00e9t", f});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_NE(o.out.find(": \u00e9t\"]"), std::string::npos) << o.out;
  EXPECT_EQ(o.out, [&] {
    std::string s = run({"--dot", "--prefix=\x82t", f}).out;
    for (std::size_t p; (p = s.find("0x82")) != std::string::npos;) s.replace(p, 4, "\u00e9");
    return s;
  }());
  o = run({"--encoding=CP850", "--dot", "--prefix=\u00e9x", f});
  EXPECT_EQ(o.code, 2);
  EXPECT_EQ(o.err, "trielook: " + f + ": no word begins with '\u00e9x'\n");
}

}  // namespace
}  // namespace triemill::look
