// --large end to end: lists within the default limit compile exactly as
// without it; a trie past 2^20 units compiles with its links whole; the
// record limit of the trie file stops a run at serialisation; Debian's
// Polish and Dutch lists; the hints on standard error.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "process_runner.h"
#include "reading_rules.h"
#include "test_files.h"
#include "trie_walker.h"

namespace triemill::testing {
namespace {

constexpr long kRecordLimit = 1L << 20;

// Runs triemill in `dir` with its standard output into `out_file` there
// (a large list prints hundreds of megabytes of progress lines).
RunResult run_into_file(const TempDir& dir, const std::vector<std::string>& args,
                        const std::string& out_file) {
  std::string command = "exec '" + std::string(TRIEMILL_BINARY) + "'";
  for (const std::string& a : args) command += " '" + a + "'";
  command += " >" + out_file;
  return run_program("/bin/sh", {"-c", command}, {.cwd = dir.path()});
}

// The lines of the output file `out_file` in `dir` without the progress
// lines (a large list prints hundreds of megabytes of them), each ended
// with a line feed; carriage returns end lines too.
std::string summary_of(const TempDir& dir, const std::string& out_file) {
  const RunResult r = run_program("/bin/sh",
                                  {"-c", "tr '\\r' '\\n' <" + out_file +
                                             " | grep -v -e '^ Processing unit ' -e ' sorted$' -e "
                                             "'^[0-9]* of [0-9]*$' -e ' units)$'"},
                                  {.cwd = dir.path()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return r.out;
}

// The end of `text`, at most `n` bytes.
std::string tail(const std::string& text, std::size_t n) {
  return text.size() > n ? text.substr(text.size() - n) : text;
}

// The end of `text` as long as `end`, to compare with it.
std::string end_like(const std::string& text, const std::string& end) {
  return tail(text, end.size());
}

// Units of an 18-byte unit file whose new_index is set.
long units_written(const std::string& units) {
  long n = 0;
  for (std::size_t at = 0; at + 18 <= units.size(); at += 18) {
    std::int32_t new_index;
    std::memcpy(&new_index, units.data() + at + 10, 4);
    if (new_index != -1) ++n;
  }
  return n;
}

// The path of a Debian word list, or "" when it is missing (a failure
// under CI, where it must be installed).
std::string debian_list(const char* name) {
  const std::string path = std::string("/usr/share/dict/") + name;
  if (file_exists(path)) return path;
  if (std::getenv("CI") != nullptr) ADD_FAILURE() << path << " is missing";
  return "";
}

// For a list within the default limit --large changes nothing: the same
// output, exit code and bytes in both files, whether the run ends well or
// stops.
TEST(Large, WithinTheDefaultLimitNothingChanges) {
  struct Case {
    const char* what;
    std::string list;
    std::vector<std::string> args;
  };
  const std::string sample = read_file(std::string(TRIEMILL_SAMPLE) + "/english.DIC");
  const Case cases[] = {
      {"bat cat -o", "bat\ncat\n", {"d", "-o"}},
      {"sample", sample, {"d"}},
      {"sample -o 1", sample, {"d", "-o", "1"}},
      {"merges past cut-off units", "xba\nyxba\nyxabb\nxabb\nyxa\nxa\nxbb\nyxbb\n", {"d", "-o"}},
      {"empty: a stop", "", {"d"}},
  };
  for (const Case& c : cases) {
    RunResult runs[2];
    std::string tries[2], units[2];
    bool units_left[2];
    for (int large = 0; large < 2; ++large) {
      TempDir dir;
      write_file(dir.file("d.DIC"), c.list);
      std::vector<std::string> args = c.args;
      if (large == 1) args.insert(args.begin(), "--large");
      runs[large] = run_program(TRIEMILL_BINARY, args, {.cwd = dir.path()});
      tries[large] =
          file_exists(dir.file("d.TRI")) ? "made: " + read_file(dir.file("d.TRI")) : "none";
      units_left[large] = file_exists(dir.file("d.TR$"));
      if (units_left[large]) units[large] = read_file(dir.file("d.TR$"));
    }
    EXPECT_EQ(runs[1].exit_code, runs[0].exit_code) << c.what;
    EXPECT_EQ(runs[1].out, runs[0].out) << c.what;
    // The sample list is UTF-8 (Bartók's): the command that the warning
    // gives is the run's own, with its --large.
    std::string err = runs[0].err;
    if (const std::size_t at = err.find("--encoding=CP850 d"); at != std::string::npos) {
      err.insert(at + 17, "--large ");
    }
    EXPECT_EQ(runs[1].err, err) << c.what;
    EXPECT_EQ(tries[1], tries[0]) << c.what;
    EXPECT_EQ(units_left[1], units_left[0]) << c.what;
    EXPECT_EQ(units[1], units[0]) << c.what;
  }
}

// 17,576 words: a distinct prefix of three letters, then the same suffix
// of 70 letters. Before sharing that is 1,248,598 units, more than 2^20;
// shared, the trie is small. The root chain's last letters are units past
// 2^20, so its links need more than 20 bits until the fixup.
std::string long_suffix_list() {
  std::string suffix;
  for (int i = 0; i < 70; ++i) suffix.push_back(static_cast<char>('a' + (i * 7) % 26));
  std::string list;
  for (char a = 'a'; a <= 'z'; ++a) {
    for (char b = 'a'; b <= 'z'; ++b) {
      for (char c = 'a'; c <= 'z'; ++c) list += std::string{a, b, c} + suffix + "\n";
    }
  }
  return list;
}

constexpr long kLongSuffixUnits = 26 * (1 + 26 + 676 + 676 * 70);

TEST(Large, UnitsPast2To20CompileWhenTheSharedTrieFits) {
  const std::string list = long_suffix_list();
  TempDir dir;
  write_file(dir.file("d.DIC"), list);
  const RunResult r = run_into_file(dir, {"--large", "d", "-o"}, "out.txt");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string out = read_file(dir.file("out.txt"));
  EXPECT_NE(out.find(" 17576 words processed (" + std::to_string(kLongSuffixUnits) +
                     " units allocated)\n"),
            std::string::npos);
  // The last unit's percentage, worked out without overflow:
  // (i / 100)^2 * 100 / (n / 100)^2.
  const long long last = kLongSuffixUnits - 1, q = kLongSuffixUnits / 100;
  const long long percent = (last / 100) * (last / 100) * 100 / (q * q);
  EXPECT_NE(out.find(" Processing unit " + std::to_string(last) + " (" + std::to_string(percent) +
                     "%)\r Compression reduced "),
            std::string::npos)
      << tail(out, 300);
  EXPECT_EQ(tail(out, 6), "Done.\n");
  const std::string trie = read_file(dir.file("d.TRI"));
  EXPECT_LT(trie.size(), 4u * 2000);
  bool ok = false;
  EXPECT_EQ(trie_words(trie, &ok), words_by_reading_rules(list));
  EXPECT_TRUE(ok);
  EXPECT_FALSE(file_exists(dir.file("d.TR$")));
}

// Without -o the same list needs a record for every unit: the 1,048,577th
// is refused, after the progress line, the old trie file stays as it was
// and the unit file holds the units as they are then.
TEST(Large, TheRecordLimitStopsTheSerialisation) {
  TempDir dir;
  write_file(dir.file("d.DIC"), long_suffix_list());
  write_file(dir.file("d.TRI"), "old trie");
  const RunResult r = run_into_file(dir, {"--yes", "--large", "d"}, "out.txt");
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err,
            "triemill: ERROR: dictionary is too large.\n"
            "triemill: hint: without -o every trie node takes a record, and a trie file holds "
            "at most 1,048,576; -o shares equal sub-tries, so that large lists fit; run: " +
                std::string(TRIEMILL_BINARY) + " --yes --large d -o\n");
  const std::string out = read_file(dir.file("out.txt"));
  const std::string end = std::to_string(kRecordLimit) + " of " + std::to_string(kLongSuffixUnits) +
                          " sorted\r\nERROR: dictionary is too large.\n";
  EXPECT_EQ(end_like(out, end), end);
  EXPECT_EQ(read_file(dir.file("d.TRI")), "old trie");
  EXPECT_FALSE(file_exists(dir.file("d.TRI$")));
  const std::string units = read_file(dir.file("d.TR$"));
  EXPECT_EQ(units.size(), static_cast<std::size_t>(kLongSuffixUnits) * 18);
  EXPECT_EQ(units_written(units), kRecordLimit);
}

// A list that memory cannot hold stops with a message and exit code 1,
// and leaves its files as any other stop: the units made so far, no
// trie file. 26^4 words of 74 bytes need some 640 MB of units; the
// address space is limited to 100 MB, in which a small list compiles.
TEST(Large, OutOfMemoryIsReported) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than any limit allows";
#else
  constexpr long kLimit = 100L << 20;
  {
    TempDir dir;
    write_file(dir.file("d.DIC"), "bat\ncat\n");
    const RunResult r = run_program(TRIEMILL_BINARY, {"--large", "d", "-o"},
                                    {.cwd = dir.path(), .address_space_limit = kLimit});
    EXPECT_EQ(r.exit_code, 0) << r.out;
  }
  std::string suffix;
  for (int i = 0; i < 70; ++i) suffix.push_back(static_cast<char>('a' + (i * 7) % 26));
  std::string list;
  for (char a = 'a'; a <= 'z'; ++a) {
    for (char b = 'a'; b <= 'z'; ++b) {
      for (char c = 'a'; c <= 'z'; ++c) {
        for (char d = 'a'; d <= 'z'; ++d) list += std::string{a, b, c, d} + suffix + "\n";
      }
    }
  }
  TempDir dir;
  write_file(dir.file("d.DIC"), list);
  list.clear();
  const std::string command = "exec '" + std::string(TRIEMILL_BINARY) + "' --large d -o >out.txt";
  const RunResult r =
      run_program("/bin/sh", {"-c", command}, {.cwd = dir.path(), .address_space_limit = kLimit});
  EXPECT_EQ(r.exit_code, 1);
  const std::string out = read_file(dir.file("out.txt"));
  const std::string end = "\nERROR: Not enough memory.\n";
  EXPECT_EQ(end_like(out, end), end);
  EXPECT_EQ(out.find("Done."), std::string::npos);
  EXPECT_FALSE(file_exists(dir.file("d.TRI")));
  EXPECT_FALSE(file_exists(dir.file("d.TRI$")));
  const std::string units = read_file(dir.file("d.TR$"));
  EXPECT_GT(units.size(), 520001u * 18);
  EXPECT_EQ(units.size() % 18, 0u);
#endif
}

// The hints on standard error; standard output stays as it was.
TEST(Large, ABaseNameWithItsExtensionGetsAHint) {
  struct Case {
    const char* base;
    const char* hint;
  };
  const Case cases[] = {
      {"english.DIC",
       "triemill: hint: give the base name without its extension: 'english' reads english.DIC; "
       "run: @ english -o\n"},
      {"dir/en.dic",
       "triemill: hint: give the base name without its extension: 'dir/en' reads dir/en.DIC; "
       "run: @ dir/en -o\n"},
      {"english.Dic", ""},
      {"english", ""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const RunResult r = run_program(TRIEMILL_BINARY, {c.base, "-o"}, {.cwd = dir.path()});
    EXPECT_EQ(r.exit_code, 1) << c.base;
    const std::string end = std::string("\nERROR: Cannot open file '") + c.base + ".DIC'.\n";
    EXPECT_EQ(end_like(r.out, end), end);
    // The system's reason comes first, then the hint.
    // The whole command, as typed but for the base name ("@": the program).
    std::string hint = c.hint;
    if (const std::size_t at = hint.find('@'); at != std::string::npos) {
      hint.replace(at, 1, TRIEMILL_BINARY);
    }
    EXPECT_EQ(r.err, std::string("triemill: ERROR: Cannot open file '") + c.base + ".DIC'.\n" +
                         "triemill: " + c.base + ".DIC: No such file or directory\n" + hint)
        << c.base;
  }
}

// Polish (wpolish): 4.3 million lines, 7,912,545 units, 824,336 records
// shared; trielook reads the file whole.
TEST(LargeDebian, PolishCompilesWithLargeAndO) {
  const std::string path = debian_list("polish");
  if (path.empty()) GTEST_SKIP() << "wpolish is not installed";
  TempDir dir;
  write_file(dir.file("pl.DIC"), read_file(path));
  const RunResult r = run_into_file(dir, {"--large", "pl", "-o"}, "out.txt");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string out = summary_of(dir, "out.txt");
  EXPECT_NE(out.find("\n 4327699 words processed (7912545 units allocated)\nCompressing trie...\n"),
            std::string::npos)
      << out;
  EXPECT_NE(
      out.find(
          "\nSorting trie...\n 824336 units left after compression and sort.\nUpdating links...\n"),
      std::string::npos)
      << out;
  EXPECT_EQ(tail(out, 6), "Done.\n");
  EXPECT_EQ(read_file(dir.file("pl.TRI")).size(), 824336u * 4);

  const RunResult check =
      run_program(TRIELOOK_BINARY, {"--check", "pl.TRI", "pl.DIC"}, {.cwd = dir.path()});
  EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
  EXPECT_NE(check.out.find("expected: 4281422 distinct words\nstored:   4281422 distinct words\n"
                           "missing:  0\nextra:    0\n"),
            std::string::npos)
      << check.out;

  const RunResult stats = run_program(TRIELOOK_BINARY, {"--stats", "pl.TRI"}, {.cwd = dir.path()});
  EXPECT_EQ(stats.exit_code, 0) << stats.err;
  EXPECT_NE(stats.out.find("records:             824336\n"), std::string::npos) << stats.out;
  EXPECT_NE(stats.out.find("plain trie records:  7912545\n"), std::string::npos) << stats.out;

  const RunResult words =
      run_program(TRIELOOK_BINARY, {"pl.TRI", "abakus", "Zamek", "zzzqx"}, {.cwd = dir.path()});
  EXPECT_EQ(words.exit_code, 1);
  EXPECT_EQ(words.out, "abakus\tfound\nZamek\tfound\nzzzqx\tmissing\n");

  // The dump holds every word of the list once. The list has no line
  // of more than 76 bytes, no carriage return and no 0x1A, so its words
  // are its lines of two bytes or more, with A-Z lower-cased.
  std::string script = "'";
  script += TRIELOOK_BINARY;
  script +=
      "' --dump pl.TRI >dump.txt && LC_ALL=C sort dump.txt >dump.sorted &&"
      " LC_ALL=C tr A-Z a-z <pl.DIC | LC_ALL=C awk 'length >= 2' | LC_ALL=C sort -u >words.txt &&"
      " cmp dump.sorted words.txt && wc -l <dump.txt";
  const RunResult dump = run_program("/bin/sh", {"-c", script}, {.cwd = dir.path()});
  EXPECT_EQ(dump.exit_code, 0) << dump.out << dump.err;
  EXPECT_EQ(dump.out, "4281422\n");
}

// Dutch (wdutch): 1,376,771 units. Without -o every unit needs a record,
// more than the file can hold: the run stops at serialisation. With -o it
// compiles.
TEST(LargeDebian, DutchNeedsO) {
  const std::string path = debian_list("dutch");
  if (path.empty()) GTEST_SKIP() << "wdutch is not installed";
  const std::string list = read_file(path);
  {
    TempDir dir;
    write_file(dir.file("nl.DIC"), list);
    const RunResult r = run_into_file(dir, {"--large", "nl"}, "out.txt");
    EXPECT_EQ(r.exit_code, 2);
    // The list is UTF-8 (a euro sign on line 36), compiled as it is.
    EXPECT_EQ(r.err,
              "triemill: warning: nl.DIC is UTF-8 (line 36: \u20ac10-biljet), but the editor "
              "reads a DOS code page, in which its words beyond ASCII are never found; "
              "--encoding= names the page (CP850 Western Europe, CP852 Central Europe, CP866 "
              "Cyrillic, CP437 US); run: " +
                  std::string(TRIEMILL_BINARY) +
                  " --encoding=CP850 --large nl\n"
                  "triemill: ERROR: dictionary is too large.\n"
                  "triemill: hint: without -o every trie node takes a record, and a trie file "
                  "holds at most 1,048,576; -o shares equal sub-tries, so that large lists fit; "
                  "run: " +
                  std::string(TRIEMILL_BINARY) + " --large nl -o\n");
    const std::string out = read_file(dir.file("out.txt"));
    const std::string end = "1048576 of 1376771 sorted\r\nERROR: dictionary is too large.\n";
    EXPECT_EQ(end_like(out, end), end);
    EXPECT_NE(out.find(" 413288 words processed (1376771 units allocated)\nSorting trie...\n"),
              std::string::npos);
    EXPECT_FALSE(file_exists(dir.file("nl.TRI")));
    EXPECT_EQ(read_file(dir.file("nl.TR$")).size(), 1376771u * 18);
  }
  TempDir dir;
  write_file(dir.file("nl.DIC"), list);
  const RunResult r = run_into_file(dir, {"--large", "nl", "-o"}, "out.txt");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(read_file(dir.file("nl.TRI")).size(), 636032u * 4);
  const RunResult check =
      run_program(TRIELOOK_BINARY, {"--check", "nl.TRI", "nl.DIC"}, {.cwd = dir.path()});
  EXPECT_EQ(check.exit_code, 0) << check.out;
}

}  // namespace
}  // namespace triemill::testing
