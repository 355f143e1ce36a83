// --encoding=NAME end to end: a UTF-8 list compiles to exactly the trie
// file of the same list written in the code page, decomposed letters to
// that of the precomposed ones; a list that cannot be converted, or an
// unknown name, stops the run before any question and any file, unless
// --skip-unencodable leaves out the words the code page lacks; trielook looks up, checks and dumps
// in UTF-8; and Debian's UTF-8 word lists compiled for the editor's code pages.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "banner.h"
#include "process_runner.h"
#include "test_files.h"
#include "trie_walker.h"

namespace triemill::testing {
namespace {

std::string tail(const std::string& s) { return s.substr(s.size() > 400 ? s.size() - 400 : 0); }

TEST(EncodingCompile, UnicodeListGivesTheTrieOfTheListWrittenInTheCodePage) {
  struct Case {
    const char* name;
    std::string utf8;       // the list as given
    std::string code_page;  // the same list written in the code page
    std::vector<std::string> args;
  };
  const std::string e_acute_80 = [] {
    std::string s;
    for (int i = 0; i < 80; ++i) s += "\u00e9";
    return s;
  }();
  const Case cases[] = {
      // A byte-order mark, CRLF lines, capitals (only A-Z are folded, so
      // E-acute stays upper case) and a 0x1A with bytes after it that are
      // not UTF-8.
      {"CP850",
       "\xEF\xBB\xBF"
       "caf\u00e9\r\nCAF\u00c9\r\nStra\u00dfe\r\nb\u00e2t\r\n\x1a\xff\xfe",
       bytes({'c', 'a', 'f', 0x82, '\r', '\n', 'C',  'A', 'F',  0x90, '\r', '\n', 'S',
              't', 'r', 'a', 0xE1, 'e',  '\r', '\n', 'b', 0x83, 't',  '\r', '\n'}),
       {"-o"}},
      {"CP437",
       "gr\u00f6\u00dfer\nM\u00fcller\n",
       bytes({'g', 'r', 0x94, 0xE1, 'e', 'r', '\n', 'M', 0x81, 'l', 'l', 'e', 'r', '\n'}),
       {"-o"}},
      {"CP852",
       "\u017c\u00f3\u0142\u0107\nb\u0105k\n",
       bytes({0xBE, 0xA2, 0x88, 0x86, '\n', 'b', 0xA5, 'k', '\n'}),
       {"-o"}},
      {"CP866",
       "\u0449\u0443\u043a\u0430\n\u0429\u0423\u041a\u0410\n",
       bytes({0xE9, 0xE3, 0xAA, 0xA0, '\n', 0x99, 0x93, 0x8A, 0x80, '\n'}),
       {"-o"}},
      {"ISO-8859-15",
       "\u20acuro\n\u0153uvre\n",
       bytes({0xA4, 'u', 'r', 'o', '\n', 0xBD, 'u', 'v', 'r', 'e', '\n'}),
       {}},
      // 80 letters of two UTF-8 bytes each are 80 code page bytes: the
      // pieces of 77 are cut after the conversion. Level 2 prints every
      // word as the code page has it.
      {"CP850", e_acute_80 + "\nab\n", std::string(80, '\x82') + "\nab\n", {"-o", "2"}},
      {"CP850//TRANSLIT", "\u0153uvre\n\u0151z\n", "oeuvre\n?z\n", {"-o"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir converted, written;
    write_file(converted.file("d.DIC"), c.utf8);
    write_file(written.file("d.DIC"), c.code_page);
    std::vector<std::string> args = {"--encoding=" + std::string(c.name), "d"};
    std::vector<std::string> plain = {"d"};
    for (const std::string& a : c.args) {
      args.push_back(a);
      plain.push_back(a);
    }
    const RunResult r = run_program(TRIEMILL_BINARY, args, {.cwd = converted.path()});
    const RunResult expected = run_program(TRIEMILL_BINARY, plain, {.cwd = written.path()});
    ASSERT_EQ(expected.exit_code, 0) << expected.out;
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.out, expected.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(converted.file("d.TRI")), read_file(written.file("d.TRI")));
    EXPECT_EQ(read_file(converted.file("d.DIC")), c.utf8);  // the list itself is not changed
  }
}

TEST(EncodingCompile, ListThatCannotBeConvertedStopsBeforeTheQuestionAndAnyFile) {
  struct Case {
    const char* name;
    std::string list;
    std::string error;
  };
  const Case cases[] = {
      {"CP437", "caf\u00e9\nab\n\u20acuro\n",
       "ERROR: d.DIC, line 3: U+20AC cannot be written in CP437.\n"},
      {"CP850", "ab\r\n\u017c\u00f3\u0142\u0107\r\n",
       "ERROR: d.DIC, line 2: U+017C cannot be written in CP850.\n"},
      {"CP866", "\u0449\u0443\u043a\u0430\ncaf\u00e9\n",
       "ERROR: d.DIC, line 2: U+00E9 cannot be written in CP866.\n"},
      {"CP850", "caf\xe9\n",
       "ERROR: d.DIC, line 1: byte E9 is not valid UTF-8.\n"},  // Latin-1, not UTF-8
      {"CP850", "ab\ncd\n\xe2\x82", "ERROR: d.DIC, line 3: bytes E2 82 are not valid UTF-8.\n"},
      {"CP850",
       "ab\n\xEF\xBB\xBF"
       "cd\n",
       "ERROR: d.DIC, line 2: U+FEFF cannot be written in CP850.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    TempDir dir;
    write_file(dir.file("d.DIC"), c.list);
    write_file(dir.file("d.TRI"), "old trie");
    const auto before = directory_contents(dir.path());
    const RunResult r =
        run_program(TRIEMILL_BINARY, {"--encoding=" + std::string(c.name), "d", "-o"},
                    {.cwd = dir.path(), .input = "y"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(after_banner(r.out), c.error);
    EXPECT_EQ(directory_contents(dir.path()), before);
  }
}

TEST(EncodingCompile, UnknownNameStopsBeforeTheUserListIsTouched) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"--encoding=CP9999", "d", "-o"},
       "triemill: unknown encoding 'CP9999' (iconv -l lists the names)\n"},
      {{"--encoding=", "d"}, "triemill: unknown encoding '' (iconv -l lists the names)\n"},
      {{"--encoding", "d"},
       "triemill: option '--encoding' needs a value: --encoding=VALUE\n"
       "Usage: triemill [OPTION...] BASE [SWITCH [LEVEL]]\n"
       "Try 'triemill --help' for more information.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    TempDir dir;
    write_file(dir.file("d.DIC"), "caf\u00e9\n");
    write_file(dir.file("d.USR"), "ab\n");
    const auto before = directory_contents(dir.path());
    const RunResult r = run_program(TRIEMILL_BINARY, c.args, {.cwd = dir.path(), .input = "yy"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(directory_contents(dir.path()), before);
  }
}

TEST(EncodingCompile, UserListIsAppendedAsItIsAndConvertedWithTheMainList) {
  const std::string user = "Stra\u00dfe\n";
  {
    TempDir dir;
    write_file(dir.file("d.DIC"), "caf\u00e9\n");
    write_file(dir.file("d.USR"), user);
    const RunResult r = run_program(TRIEMILL_BINARY, {"--encoding=CP850", "d", "-o"},
                                    {.cwd = dir.path(), .input = "y"});
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(read_file(dir.file("d.DIC")), "caf\u00e9\nStra\u00dfe\r\n");  // UTF-8 bytes, as today
    EXPECT_FALSE(file_exists(dir.file("d.USR")));
    const std::string trie = read_file(dir.file("d.TRI"));
    EXPECT_TRUE(trie_contains(trie, bytes({'c', 'a', 'f', 0x82})));
    EXPECT_TRUE(trie_contains(trie, bytes({'s', 't', 'r', 'a', 0xE1, 'e'})));
  }
}

// Both lists are converted before the user list is appended: one that
// cannot be stops the run before the question, and every file stays as it
// was (the main list would otherwise fail on every later run). A list
// that is not UTF-8 but reads as the code page gets the command that
// converts it.
TEST(EncodingCompile, ListThatCannotBeConvertedStopsBeforeTheUserListIsAppended) {
  const std::string main_list = "caf\u00e9\n";
  struct Case {
    const char* name;
    std::string dic;
    std::string usr;
    std::string message;  // on standard output, after the banner
    std::string hint;     // on standard error, after the message repeated
  };
  const std::string convert_usr =
      "triemill: d.USR is not UTF-8, but reads cleanly as CP850: it seems written in the code "
      "page itself; to convert it: iconv -f CP850 -t UTF-8 d.USR > d.USR.utf8 && mv d.USR.utf8 "
      "d.USR\n";
  const Case cases[] = {
      {"user word the code page lacks", main_list, "Stra\u00dfe\n\u20acuro\n",
       "ERROR: d.USR, line 2: U+20AC cannot be written in CP850.\n",
       "triemill: hint: --skip-unencodable leaves out the words that CP850 cannot hold; run: " +
           std::string(TRIEMILL_BINARY) + " --skip-unencodable --encoding=CP850 --yes d -o\n"},
      {"user list written in CP850", main_list,
       "Stra\xE1"
       "e\nf\x88te\n",
       "ERROR: d.USR, line 1: byte E1 is not valid UTF-8.\n", convert_usr},
      {"main list written in CP850", "caf\x82\n", "Stra\u00dfe\n",
       "ERROR: d.DIC, line 1: byte 82 is not valid UTF-8.\n",
       "triemill: d.DIC is not UTF-8, but reads cleanly as CP850: it seems written in the code "
       "page itself; to convert it: iconv -f CP850 -t UTF-8 d.DIC > d.DIC.utf8 && mv d.DIC.utf8 "
       "d.DIC\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_file(dir.file("d.DIC"), c.dic);
    write_file(dir.file("d.USR"), c.usr);
    write_file(dir.file("d.TRI"), "old trie");
    const auto before = directory_contents(dir.path());
    const RunResult r =
        run_program(TRIEMILL_BINARY, {"--encoding=CP850", "--yes", "d", "-o"}, {.cwd = dir.path()});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(after_banner(r.out), c.message);
    EXPECT_EQ(r.err, "triemill: " + c.message + c.hint);
    EXPECT_EQ(directory_contents(dir.path()), before);
  }
}

// A list in UTF-8 compiled without --encoding compiles as always (its
// words beyond ASCII stored as UTF-8 bytes, which the editor never
// matches), and one line on standard error names its first such line and
// gives the command with the code page it suggests. Lists in ASCII or in
// a code page, and lists given --encoding, get no line.
TEST(EncodingCompile, ListInUtf8WithoutAnEncodingGetsAWarning) {
  const std::string warning_start = "triemill: warning: d.DIC is UTF-8 (line ";
  const std::string pages =
      "), but the editor reads a DOS code page, in which its words beyond ASCII are never found; "
      "--encoding= names the page (CP850 Western Europe, CP852 Central Europe, CP866 Cyrillic, "
      "CP437 US); run: " +
      std::string(TRIEMILL_BINARY);
  struct Case {
    const char* name;
    std::string list;
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {"French",
       "bat\r\ncaf\u00e9\r\n",
       {"d", "-o"},
       warning_start + "2: caf\u00e9" + pages + " --encoding=CP850 d -o\n"},
      {"Polish, after options",
       "ab\nab\nz\u0142oty\n",
       {"--quiet", "d"},
       warning_start + "3: z\u0142oty" + pages + " --encoding=CP852 --quiet d\n"},
      {"Russian",
       "\u0449\u0443\u043a\u0430\n",
       {"d", "-o", "1"},
       warning_start + "1: \u0449\u0443\u043a\u0430" + pages + " --encoding=CP866 d -o 1\n"},
      {"ASCII", "bat\ncat\n", {"d", "-o"}, ""},
      {"written in CP850", "caf\x82\nb\x83t\n", {"d", "-o"}, ""},
      {"UTF-8 with one byte that is not", "caf\u00e9\nb\xe2t\n", {"d"}, ""},
      {"UTF-8 after the end-of-text byte only", "bat\n\x1a\u00e9t\u00e9\n", {"d"}, ""},
      {"converted", "caf\u00e9\n", {"--encoding=CP850", "d", "-o"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_file(dir.file("d.DIC"), c.list);
    const RunResult r = run_program(TRIEMILL_BINARY, c.args, {.cwd = dir.path()});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_TRUE(r.out.ends_with("Done.\n"));
    EXPECT_EQ(r.err, c.err);
    const auto files = directory_contents(dir.path());
    EXPECT_EQ(files.size(), 2u);
    EXPECT_EQ(read_file(dir.file("d.DIC")), c.list);
    ASSERT_TRUE(file_exists(dir.file("d.TRI")));
  }
}

TEST(EncodingCompile, ReadErrorStopsBeforeAnyFile) {
  TempDir dir;
  // Opens for reading, but reading at offset 0 fails with EIO.
  ASSERT_EQ(symlink("/proc/self/mem", dir.file("d.DIC").c_str()), 0);
  const RunResult r =
      run_program(TRIEMILL_BINARY, {"--encoding=CP850", "d", "-o"}, {.cwd = dir.path()});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(after_banner(r.out), "ERROR: Cannot read d.DIC.\n");
  EXPECT_FALSE(file_exists(dir.file("d.TRI")));
  EXPECT_FALSE(file_exists(dir.file("d.TR$")));
}

TEST(EncodingCompile, ListThatDoesNotFitInMemoryIsReportedNotAborted) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address space limit does not work with AddressSanitizer";
#else
  // A list that never ends, read under a 256 MB address space limit.
  TempDir dir;
  ASSERT_EQ(symlink("/dev/zero", dir.file("d.DIC").c_str()), 0);
  const RunResult r = run_program(
      "/bin/sh", {"-c", "ulimit -v 262144 && exec \"$0\" --encoding=CP850 d -o", TRIEMILL_BINARY},
      {.cwd = dir.path()});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_EQ(after_banner(r.out), "ERROR: Not enough memory to convert d.DIC.\n");
  EXPECT_FALSE(file_exists(dir.file("d.TRI")));
#endif
}

TEST(EncodingCompile, DecomposedListGivesTheTrieOfThePrecomposedList) {
  // As written on macOS: letters followed by combining accents.
  const std::string decomposed =
      "cafe\u0301\r\nU\u0308bergro\u0308\u00dfena\u0308nderung\r\nab\r\n";
  const std::string precomposed = "caf\u00e9\r\n\u00dcbergr\u00f6\u00dfen\u00e4nderung\r\nab\r\n";
  for (const std::string name : {"CP850", "CP850//TRANSLIT", "CP850//IGNORE"}) {
    SCOPED_TRACE(name);
    TempDir d, p;
    write_file(d.file("w.DIC"), decomposed);
    write_file(p.file("w.DIC"), precomposed);
    const auto before = directory_contents(d.path());
    const std::vector<std::string> args = {"--encoding=" + name, "w", "-o"};
    const RunResult r = run_program(TRIEMILL_BINARY, args, {.cwd = d.path()});
    const RunResult expected = run_program(TRIEMILL_BINARY, args, {.cwd = p.path()});
    ASSERT_EQ(expected.exit_code, 0) << expected.out;
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.out, expected.out);
    EXPECT_EQ(r.err, "");
    std::map<std::string, std::string> after = directory_contents(d.path());
    ASSERT_EQ(after.count("w.TRI"), 1u);
    EXPECT_EQ(after["w.TRI"], read_file(p.file("w.TRI")));
    after.erase("w.TRI");
    EXPECT_EQ(after, before);  // the list as it was, and nothing else left
  }
}

// A list of 30 words: 12 that CP852 cannot hold (lines 2, 4, ... 24), the
// others Czech; and the same list without those 12.
struct CzechList {
  std::string list;
  std::string kept;
};

CzechList czech_list() {
  CzechList c;
  for (int n = 1; n <= 30; ++n) {
    std::string line;
    if (n % 2 == 0 && n <= 24) {
      line = (n == 2 ? "\u20acuro" : "\u00e6r") + std::to_string(n) + "\n";
    } else {
      line = "dvor\u030ca\u0301k" + std::to_string(n) + "\n";  // decomposed, composed first
    }
    c.list += line;
    if (!(n % 2 == 0 && n <= 24)) c.kept += line;
  }
  return c;
}

TEST(EncodingSkip, WordsTheCodePageLacksAreLeftOutAndTheFirstTenListed) {
  const CzechList c = czech_list();
  TempDir dir, by_hand;
  write_file(dir.file("cs.DIC"), c.list);
  write_file(dir.file("cs.TRI"), "old trie");
  write_file(by_hand.file("cs.DIC"), c.kept);
  write_file(by_hand.file("cs.TRI"), "old trie");
  const auto before = directory_contents(dir.path());
  const std::vector<std::string> args = {"--encoding=CP852", "--skip-unencodable", "cs", "-o"};
  const RunResult r = run_program(TRIEMILL_BINARY, args, {.cwd = dir.path(), .input = "y"});
  const RunResult expected = run_program(TRIEMILL_BINARY, {"--encoding=CP852", "cs", "-o"},
                                         {.cwd = by_hand.path(), .input = "y"});
  ASSERT_EQ(expected.exit_code, 0) << expected.out;
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.out, expected.out);
  std::string err =
      "triemill: left out 12 words of cs.DIC that CP852 cannot hold (--skip-unencodable):\n";
  err += "triemill:   line 2: \u20acuro2 (U+20AC)\n";
  for (int n = 4; n <= 20; n += 2) {
    err +=
        "triemill:   line " + std::to_string(n) + ": \u00e6r" + std::to_string(n) + " (U+00E6)\n";
  }
  err += "triemill:   and 2 more\n";
  EXPECT_EQ(r.err, err);
  std::map<std::string, std::string> after = directory_contents(dir.path());
  EXPECT_EQ(after["cs.TRI"], read_file(by_hand.file("cs.TRI")));
  after["cs.TRI"] = before.at("cs.TRI");
  EXPECT_EQ(after, before);  // the list as it was, nothing else left
}

TEST(EncodingSkip, WithoutTheOptionTheFirstStopsTheRunWithAHint) {
  const CzechList c = czech_list();
  TempDir dir;
  write_file(dir.file("cs.DIC"), c.list);
  write_file(dir.file("cs.TRI"), "old trie");
  const auto before = directory_contents(dir.path());
  RunResult r = run_program(TRIEMILL_BINARY, {"--encoding=CP852", "cs", "-o"},
                            {.cwd = dir.path(), .input = "y"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(after_banner(r.out), "ERROR: cs.DIC, line 2: U+20AC cannot be written in CP852.\n");
  const std::string skip_hint =
      "triemill: hint: --skip-unencodable leaves out the words that CP852 "
      "cannot hold; run: " +
      std::string(TRIEMILL_BINARY) + " --skip-unencodable --encoding=CP852 cs -o\n";
  EXPECT_EQ(r.err,
            "triemill: ERROR: cs.DIC, line 2: U+20AC cannot be written in CP852.\n" + skip_hint);
  EXPECT_EQ(directory_contents(dir.path()), before);
  // Bytes that are not UTF-8 stop the run with the option too, the word
  // left out before them not listed. A list that is not UTF-8 at all gets
  // the command that converts it instead, even where the first fault is a
  // character the code page lacks.
  write_file(dir.file("cs.DIC"), "ab\n\u00e6r\ncaf\xe9\n");
  const auto latin1 = directory_contents(dir.path());
  const std::string convert_hint =
      "triemill: cs.DIC is not UTF-8, but reads cleanly as CP852: it seems written in the code "
      "page "
      "itself; to convert it: iconv -f CP852 -t UTF-8 cs.DIC > cs.DIC.utf8 && mv cs.DIC.utf8 "
      "cs.DIC\n";
  const struct {
    bool skip;
    std::string out;
  } cases[] = {
      {false, "ERROR: cs.DIC, line 2: U+00E6 cannot be written in CP852.\n"},
      {true, "ERROR: cs.DIC, line 3: byte E9 is not valid UTF-8.\n"},
  };
  for (const auto& k : cases) {
    std::vector<std::string> args = {"--encoding=CP852", "cs", "-o"};
    if (k.skip) args.insert(args.begin(), "--skip-unencodable");
    r = run_program(TRIEMILL_BINARY, args, {.cwd = dir.path(), .input = "y"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(after_banner(r.out), k.out);
    EXPECT_EQ(r.err, "triemill: " + k.out + convert_hint);
    EXPECT_EQ(directory_contents(dir.path()), latin1);
  }
}

TEST(EncodingSkip, WithoutAnEncodingTheOptionStopsBeforeAnyFile) {
  TempDir dir;
  write_file(dir.file("d.DIC"), "caf\u00e9\n");
  write_file(dir.file("d.USR"), "ab\n");
  const auto before = directory_contents(dir.path());
  const RunResult r = run_program(TRIEMILL_BINARY, {"--skip-unencodable", "d", "-o"},
                                  {.cwd = dir.path(), .input = "yy"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "triemill: option '--skip-unencodable' needs --encoding=NAME\n"
            "Usage: triemill [OPTION...] BASE [SWITCH [LEVEL]]\n"
            "Try 'triemill --help' for more information.\n");
  EXPECT_EQ(directory_contents(dir.path()), before);
}

// trielook on a trie compiled with the same encoding.
class EncodingLook : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(dir_.file("d.DIC"), "caf\u00e9\nStra\u00dfe\n\u00e0 la\nab\nM\u00fcller\n");
    const RunResult r =
        run_program(TRIEMILL_BINARY, {"--encoding=CP850", "d", "-o"}, {.cwd = dir_.path()});
    ASSERT_EQ(r.exit_code, 0) << r.out;
  }

  RunResult look(std::vector<std::string> args, const std::string& input = "") {
    return run_program(TRIELOOK_BINARY, args, {.cwd = dir_.path(), .input = input});
  }

  TempDir dir_;
};

TEST_F(EncodingLook, WordsAreConvertedBeforeTheyAreLookedUp) {
  RunResult r =
      look({"--encoding=CP850", "d.TRI", "caf\u00e9", "STRA\u00dfE", "\u00e0 la", "cafe"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "caf\u00e9\tfound\nSTRA\u00dfE\tfound\n\u00e0 la\tfound\ncafe\tmissing\n");
  EXPECT_EQ(r.err, "");
  // Only A-Z are folded: an accented capital is another letter.
  r = look({"--encoding=CP850", "d.TRI", "CAF\u00c9"});
  EXPECT_EQ(r.out, "CAF\u00c9\tmissing\n");
  // From standard input, with a word CP850 cannot hold and one that is
  // not UTF-8: both missing, each with a line on standard error.
  r = look({"--encoding=CP850", "d.TRI"}, "caf\u00e9\r\n\u20acuro\nab\n\xff\n");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "caf\u00e9\tfound\n\u20acuro\tmissing\nab\tfound\n\xff\tmissing\n");
  EXPECT_EQ(r.err,
            "trielook: '\u20acuro': U+20AC cannot be written in CP850\n"
            "trielook: '\xff': byte FF is not valid UTF-8\n");
  // Without the option the UTF-8 bytes are looked up as they are.
  r = look({"d.TRI", "caf\u00e9"});
  EXPECT_EQ(r.out, "caf\u00e9\tmissing\n");
}

TEST(EncodingLookInput, LongAccentedWordOnStandardInputIsLookedUp) {
  // 70 letters of two UTF-8 bytes each: 140 bytes typed, 70 in the trie.
  std::string word;
  for (int k = 0; k < 70; ++k) word += "\u00e9";
  TempDir dir;
  write_file(dir.file("d.DIC"), word + "\nab\n");
  const RunResult c =
      run_program(TRIEMILL_BINARY, {"--encoding=CP850", "d", "-o"}, {.cwd = dir.path()});
  ASSERT_EQ(c.exit_code, 0) << c.out;
  const RunResult r = run_program(TRIELOOK_BINARY, {"--encoding=CP850", "d.TRI"},
                                  {.cwd = dir.path(), .input = word + "\n" + word + "x\n"});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_EQ(r.out, word + "\tfound\n" + word + "x\tmissing\n");
}

TEST_F(EncodingLook, CheckReadsTheListAsTheCompilerDid) {
  RunResult r = look({"--encoding=CP850", "--check", "d.TRI", "d.DIC"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(r.out.substr(r.out.rfind("The file")),
            "The file stores exactly the words of the list.\n");
  // Differences are shown in UTF-8.
  write_file(dir_.file("other.DIC"),
             "\xEF\xBB\xBF"
             "caf\u00e9\nStra\u00dfe\n\u00e0 la\nab\nM\u00fcller\nna\u00efve\n");
  r = look({"--encoding=CP850", "--check", "d.TRI", "other.DIC"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("missing word: na\u00efve\n"), std::string::npos) << r.out;
  r = look({"--encoding=CP850", "--check", "--json", "d.TRI", "other.DIC"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("\"missing_words\": [\"na\u00efve\"]"), std::string::npos) << r.out;
  // A list the compiler would refuse is refused with its line.
  write_file(dir_.file("bad.DIC"), "caf\u00e9\n\u20acuro\n");
  r = look({"--encoding=CP850", "--check", "d.TRI", "bad.DIC"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "trielook: bad.DIC: line 2: U+20AC cannot be written in CP850\n");
}

TEST_F(EncodingLook, DumpShowsTheStoredWordsInUtf8) {
  RunResult r = look({"--encoding=CP850", "--dump", "--sorted", "d.TRI"});
  EXPECT_EQ(r.exit_code, 0);
  // Sorted by the CP850 bytes: a-grave (0x85) after every ASCII letter.
  EXPECT_EQ(r.out, "ab\ncaf\u00e9\nm\u00fcller\nstra\u00dfe\n\u00e0 la\n");
  r = look({"--dump", "--sorted", "d.TRI"});
  EXPECT_EQ(r.out,
            "ab\ncaf\x82\nm\x81ller\nstra\xe1"
            "e\n\x85 la\n");
  // A stored byte that the named encoding does not have: the word is
  // left out, said on standard error, and the exit code is 1.
  r = look({"--encoding=CP1252", "--dump", "--sorted", "d.TRI"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "ab\ncaf\u201a\nstra\u00e1e\n\u2026 la\n");
  EXPECT_EQ(r.err, "trielook: d.TRI: stored word 6d 81 6c 6c 65 72: byte 81 is not valid CP1252\n");
}

TEST_F(EncodingLook, UnknownWordsOfAUtf8TextAndSuggestions) {
  write_file(dir_.file("t.txt"), "Un caf\u00e9 na\u00eff \u00e0 M\u00fcller.\r\nLe cafe\n");
  RunResult r = look({"--encoding=CP850", "--unknown", "d.TRI", "t.txt"});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_EQ(r.out, "Un\nna\u00eff\nLe\ncafe\n");
  // Positions count the code page's bytes: one a character.
  r = look({"--encoding=CP850", "--unknown", "--lines", "--suggest", "d.TRI", "t.txt"});
  EXPECT_EQ(r.out,
            "t.txt:1:1: Un: ab\nt.txt:1:9: na\u00eff:\nt.txt:2:1: Le: ab\n"
            "t.txt:2:4: cafe: caf\u00e9\n");
  // A character the code page lacks does not stop the text: U+2019 reads
  // as the apostrophe ("l'ab" is not held, its piece "ab" is); any other
  // makes its word unknown, printed as written.
  write_file(dir_.file("q.txt"), "ab\nl\u2019ab caf\u00e9\n");
  write_file(dir_.file("e.txt"), "\u20acuro ab\n");
  r = look({"--encoding=CP850", "--unknown", "d.TRI", "t.txt", "q.txt", "e.txt"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "Un\nna\u00eff\nLe\ncafe\n\u20acuro\n");
  EXPECT_EQ(r.err, "");
  r = look({"--encoding=CP850", "--unknown", "d.TRI", "q.txt"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  r = look({"--encoding=CP850//TRANSLIT", "--unknown", "d.TRI", "q.txt"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  // --suggest on words typed in UTF-8.
  r = look({"--encoding=CP850", "--suggest", "d.TRI", "cafe", "caf\u00e9", "\u20acuro"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "cafe: caf\u00e9\ncaf\u00e9: ok\n\u20acuro:\n");
  EXPECT_EQ(r.err, "trielook: '\u20acuro': U+20AC cannot be written in CP850\n");
  r = look({"--encoding=CP850", "--suggest", "d.TRI"}, "cafe\r\n\u20acuro\nM\u00fcller\n");
  EXPECT_EQ(r.out, "cafe: caf\u00e9\n\u20acuro:\nM\u00fcller: ok\n");
}

TEST_F(EncodingLook, UnknownNameOrMisplacedOption) {
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--encoding=CP9999", "d.TRI", "ab"},
       "trielook: unknown encoding 'CP9999' (iconv -l lists the names)\n"},
      {{"--encoding", "d.TRI"},
       "trielook: --encoding needs a value: --encoding=NAME; try 'trielook --help'\n"},
      {{"--encoding=CP850", "--stats", "d.TRI"},
       "trielook: --encoding does not go with --stats; try 'trielook --help'\n"},
  };
  for (const auto& c : cases) {
    const RunResult r = look(c.args);
    EXPECT_EQ(r.exit_code, 2) << c.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
}

// ---------------------------------------------------------------------------
// Debian's UTF-8 lists compiled for a code page.

struct DebianList {
  const char* file;  // under /usr/share/dict
  const char* code_page;
  const char* word;  // an accented word the list holds
  long lines;        // the first lines only; 0 for all
  bool needs_large;
};

void PrintTo(const DebianList& list, std::ostream* os) {
  *os << list.file << " in " << list.code_page;
}

class EncodedDebianList : public ::testing::TestWithParam<DebianList> {};

TEST_P(EncodedDebianList, CompilesAndChecksInTheCodePage) {
  const DebianList& list = GetParam();
  const std::string path = std::string("/usr/share/dict/") + list.file;
  if (!file_exists(path)) {
    if (std::getenv("CI") != nullptr) FAIL() << path << " is missing";
    GTEST_SKIP() << path << " is not installed";
  }
  std::string text = read_file(path);
  if (list.lines > 0) {
    std::size_t end = 0;
    for (long k = 0; k < list.lines && end != std::string::npos; ++k)
      end = text.find('\n', end + 1);
    ASSERT_NE(end, std::string::npos);
    text.resize(end + 1);
  }
  TempDir dir;
  write_file(dir.file("d.DIC"), text);
  const std::string encoding = std::string("--encoding=") + list.code_page;
  std::vector<std::string> args = {encoding};
  if (list.needs_large) args.push_back("--large");
  args.insert(args.end(), {"d", "-o"});
  const RunResult r = run_program(TRIEMILL_BINARY, args, {.cwd = dir.path()});
  ASSERT_EQ(r.exit_code, 0) << tail(r.out);
  EXPECT_EQ(r.out.substr(r.out.size() - 6), "Done.\n");

  RunResult look =
      run_program(TRIELOOK_BINARY, {encoding, "d.TRI", list.word}, {.cwd = dir.path()});
  EXPECT_EQ(look.exit_code, 0) << look.err;
  EXPECT_EQ(look.out, std::string(list.word) + "\tfound\n");
  look = run_program(TRIELOOK_BINARY, {encoding, "--check", "d.TRI", "d.DIC"}, {.cwd = dir.path()});
  EXPECT_EQ(look.exit_code, 0) << tail(look.out) << look.err;

  // The same list converted beforehand by iconv(1) compiles to the same
  // bytes.
  if (!file_exists("/usr/bin/iconv")) return;
  TempDir before;
  const RunResult iconv = run_program(
      "/usr/bin/iconv",
      {"-f", "UTF-8", "-t", list.code_page, dir.file("d.DIC"), "-o", before.file("d.DIC")});
  ASSERT_EQ(iconv.exit_code, 0) << iconv.err;
  args.erase(args.begin());
  const RunResult plain = run_program(TRIEMILL_BINARY, args, {.cwd = before.path()});
  ASSERT_EQ(plain.exit_code, 0) << tail(plain.out);
  EXPECT_EQ(r.out, plain.out);
  EXPECT_TRUE(read_file(dir.file("d.TRI")) == read_file(before.file("d.TRI")));
}

INSTANTIATE_TEST_SUITE_P(Debian, EncodedDebianList,
                         ::testing::Values(DebianList{"spanish", "CP850", "a\u00f1o", 0, false},
                                           DebianList{"italian", "CP850", "citt\u00e0", 0, false},
                                           DebianList{"french", "CP850", "caf\u00e9", 0, true},
                                           DebianList{"ngerman", "CP850", "Stra\u00dfe", 0, true},
                                           // The first 400,000 lines: past the 520,001 trie nodes
                                           // of a plain compile, and quick enough for every run.
                                           DebianList{"polish", "CP852", "cz\u0119\u015b\u0107",
                                                      400000, true}),
                         [](const ::testing::TestParamInfo<DebianList>& info) {
                           return std::string(info.param.file) + "_" + info.param.code_page;
                         });

}  // namespace
}  // namespace triemill::testing
