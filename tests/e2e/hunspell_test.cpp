// triemill-hunspell: the words of a hunspell dictionary as a word list,
// from a small dictionary made here, from Debian's Swedish and Russian
// dictionaries (compiled for their code pages and checked), and the
// messages when unmunch or the dictionary is missing or fails.
#include <gtest/gtest.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <unordered_set>
#include <vector>

#include "process_runner.h"
#include "test_files.h"

namespace triemill::testing {
namespace {

const std::string kScript = TRIEMILL_HUNSPELL_SCRIPT;

std::string find_unmunch() {
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
    const std::string path = std::string(dir) + "/unmunch";
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return "";
}

// unmunch, or "" after skipping (failing under CI) when it is missing.
std::string unmunch_or_skip() {
  const std::string path = find_unmunch();
  if (path.empty() && std::getenv("CI") != nullptr)
    ADD_FAILURE() << "unmunch is missing (hunspell-tools)";
  return path;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

void make_executable(const std::string& path, const std::string& text) {
  write_file(path, text);
  ASSERT_EQ(chmod(path.c_str(), 0755), 0) << path;
}

// The script run with PATH set to `path`.
RunResult run_script(const std::string& path, const std::vector<std::string>& args,
                     const std::string& cwd = "") {
  std::vector<std::string> command = {"PATH=" + path, kScript};
  command.insert(command.end(), args.begin(), args.end());
  return run_program("/usr/bin/env", command, {.cwd = cwd});
}

const std::string kSystemPath = "/usr/local/bin:/usr/bin:/bin";

TEST(Hunspell, ExpandsASmallDictionaryIntoEachWordOnce) {
  if (unmunch_or_skip().empty()) GTEST_SKIP() << "unmunch is not installed (hunspell-tools)";
  struct Case {
    const char* what;
    std::string aff;
    std::string dic;  // in the character set the .aff gives
    std::string expected;
  };
  const std::string affixes = "SFX A Y 1\nSFX A 0 s .\nSFX B Y 1\nSFX B 0 y/A .\n";
  const Case cases[] = {
      {"UTF-8, with a byte-order mark", "\xEF\xBB\xBFSET UTF-8\n" + affixes,
       // The header; a root word and its derived form, given again; escaped
       // slashes, one with flags; morphological fields after a tab and after
       // a blank; a word with a blank; a continuation flag on a suffix.
       "9\nkot/A\nkots\n1\\/2\na\\/b/A\npies\tpo:noun\nad hoc\ndom po:noun\nkot\nlas/B\n",
       "kot\nkots\n1/2\na/b\na/bs\npies\nad hoc\ndom\nlas\nlasy\n"},
      {"ISO8859-2, converted to UTF-8", "SET ISO8859-2\n" + affixes,
       "3\n\xBF\xF3\xB3w/A\nb\xB3\xB1"
       "d/A\n\xBF\xF3\xB3ws\n",  // żółw, błąd, żółws
       "\xC5\xBC\xC3\xB3\xC5\x82w\n\xC5\xBC\xC3\xB3\xC5\x82ws\nb\xC5\x82\xC4\x85"
       "d\nb\xC5\x82\xC4\x85"
       "ds\n"},
      {"no SET: ISO8859-1", affixes, "1\ncaf\xE9/A\n", "caf\xC3\xA9\ncaf\xC3\xA9s\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    // A directory and a name with blanks.
    ASSERT_EQ(mkdir(dir.file("my dicts").c_str(), 0755), 0);
    write_file(dir.file("my dicts/x y.aff"), c.aff);
    write_file(dir.file("my dicts/x y.dic"), c.dic);
    for (const std::string arg : {"my dicts/x y.dic", "my dicts/x y"}) {
      const RunResult r = run_script(kSystemPath, {arg}, dir.path());
      EXPECT_EQ(r.exit_code, 0) << c.what << ": " << r.err;
      EXPECT_EQ(r.err, "") << c.what;
      EXPECT_EQ(r.out, c.expected) << c.what << " (" << arg << ")";
    }
    // The files given to unmunch are left as they were, and nothing else is made.
    EXPECT_EQ(read_file(dir.file("my dicts/x y.dic")), c.dic) << c.what;
    EXPECT_EQ(directory_contents(dir.file("my dicts")).size(), 2u) << c.what;
  }
}

// A stand-in for unmunch that prints `out` and `err` and exits with `code`.
std::string fake_unmunch(const std::string& out, const std::string& err, int code) {
  return "#!/bin/sh\nprintf '" + out + "'\nprintf '" + err + "' >&2\nexit " + std::to_string(code) +
         "\n";
}

TEST(Hunspell, PassesUnmunchsErrorsOnAndNamesWhatIsMissing) {
  struct Case {
    const char* what;
    std::string unmunch;  // "" = none on PATH
    std::string aff;      // "" = no .aff
    std::vector<std::string> args;
    int exit_code;
    std::string out;
    std::string err;
  };
  const std::string prefix = "triemill-hunspell: ";
  const std::string chatter =
      "parsing line: SET UTF-8\\nparsing A entries 1\\n   affix: s 1, strip:  0\\n"
      "stable 0 num is 1 flag A\\nptable 0 num is 1 flag B\\nparsed in 1 prefixes and 1 "
      "suffixes\\n";
  const Case cases[] = {
      {"unmunch's report of the .aff is dropped, the header line too",
       fake_unmunch("1\\nab/A\\n1\\ncd\\n", chatter, 0),
       "SET UTF-8\n",
       {"d.dic"},
       0,
       "ab\n1\ncd\n",
       ""},
      {"a warning is passed on",
       fake_unmunch("ab\\n", chatter + "Error: too many entries: 0\\n", 0),
       "SET UTF-8\n",
       {"d.dic"},
       0,
       "ab\n",
       prefix + "unmunch: Error: too many entries: 0\n"},
      {"unmunch fails",
       fake_unmunch("", "Error - could not open affix description file\\n", 1),
       "SET UTF-8\n",
       {"d.dic"},
       1,
       "",
       prefix + "unmunch: Error - could not open affix description file\n" + prefix +
           "unmunch failed on d.dic (exit code 1)\n"},
      {"unmunch dies",
       "#!/bin/sh\nkill -SEGV $$\n",
       "SET UTF-8\n",
       {"d.dic"},
       1,
       "",
       prefix + "unmunch was killed by signal 11 on d.dic\n"},
      {"words not in the .aff's character set",
       fake_unmunch("ab\\ncaf\\351\\n", "", 0),
       "SET ASCII\n",
       {"d.dic"},
       1,
       "ab\ncaf\n",
       ""},
      {"a character set iconv does not know",
       fake_unmunch("ab\\n", "", 0),
       "SET NO-SUCH-SET\n",
       {"d.dic"},
       1,
       "",
       prefix + "d.aff gives the character set 'NO-SUCH-SET' (SET), which iconv cannot convert to "
                "UTF-8\n"},
      {"no unmunch",
       "",
       "SET UTF-8\n",
       {"d.dic"},
       1,
       "",
       prefix + "unmunch is not installed; it comes with the Debian package hunspell-tools "
                "(apt-get install hunspell-tools)\n"},
      {"no .aff",
       fake_unmunch("", "", 0),
       "",
       {"./d"},
       1,
       "",
       prefix +
           "./d.aff is missing (a hunspell dictionary is a .dic file with its .aff beside it)\n"},
      {"no such language",
       fake_unmunch("", "", 0),
       "SET UTF-8\n",
       {"xq_ZZ"},
       1,
       "",
       prefix + "no hunspell dictionary 'xq_ZZ': /usr/share/hunspell/xq_ZZ.dic is missing\n" +
           prefix +
           "install it from its Debian package, e.g. apt-get install hunspell-xq "
           "(apt-cache search hunspell lists them)\n"},
      {"no language",
       fake_unmunch("", "", 0),
       "SET UTF-8\n",
       {},
       1,
       "",
       "Usage: triemill-hunspell LANG | DIR/NAME.dic\nTry 'triemill-hunspell --help' for more "
       "information.\n"},
      {"an unknown option",
       fake_unmunch("", "", 0),
       "SET UTF-8\n",
       {"--fast", "d.dic"},
       1,
       "",
       prefix + "unknown option '--fast'\n"
                "Usage: triemill-hunspell LANG | DIR/NAME.dic\nTry 'triemill-hunspell --help' for "
                "more information.\n"},
  };
  for (const Case& c : cases) {
    TempDir dir, bin;
    if (!c.unmunch.empty()) make_executable(bin.file("unmunch"), c.unmunch);
    write_file(dir.file("d.dic"), "1\nab/A\n");
    if (!c.aff.empty()) write_file(dir.file("d.aff"), c.aff);
    // Without unmunch, PATH holds nothing else either: the script looks for
    // it before it runs any other program.
    const std::string path = c.unmunch.empty() ? bin.path() : bin.path() + ":" + kSystemPath;
    const RunResult r = run_script(path, c.args, dir.path());
    EXPECT_EQ(r.exit_code, c.exit_code) << c.what;
    EXPECT_EQ(r.out, c.out) << c.what;
    if (std::string(c.what) == "words not in the .aff's character set") {
      // iconv's own line comes first, then the script's.
      const std::string last =
          prefix + "the words of d.dic are not valid ASCII (the character set its .aff gives)\n";
      ASSERT_GE(r.err.size(), last.size()) << r.err;
      EXPECT_EQ(r.err.substr(r.err.size() - last.size()), last) << r.err;
      EXPECT_EQ(r.err.compare(0, prefix.size(), prefix), 0) << r.err;
    } else {
      EXPECT_EQ(r.err, c.err) << c.what;
    }
  }
}

TEST(Hunspell, HelpAndVersion) {
  const RunResult help = run_program(kScript, {"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.out.rfind("Usage: triemill-hunspell LANG\n", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("hunspell-tools"), std::string::npos) << help.out;
  const RunResult version = run_program(kScript, {"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, "triemill-hunspell 1.0\n");
}

// Whether `word` (UTF-8) can be written in `code_page`.
bool encodable(iconv_t cd, const std::string& word) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string in = word;
  std::string out(word.size() * 4 + 4, '\0');
  char* in_ptr = in.data();
  char* out_ptr = out.data();
  std::size_t in_left = in.size(), out_left = out.size();
  return iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) != static_cast<std::size_t>(-1);
}

// Debian's Swedish and Russian dictionaries: the list holds unmunch's
// words, each once and without flags, and compiles for the code page.
TEST(Hunspell, DebianDictionariesCompileForTheirCodePages) {
  struct Case {
    const char* lang;
    const char* code_page;
    const char* base;
  };
  const Case cases[] = {{"sv_SE", "CP850", "sv"}, {"ru_RU", "CP866", "ru"}};
  const std::string unmunch = unmunch_or_skip();
  if (unmunch.empty()) GTEST_SKIP() << "unmunch is not installed (hunspell-tools)";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang);
    const std::string dic = std::string("/usr/share/hunspell/") + c.lang + ".dic";
    const std::string aff = std::string("/usr/share/hunspell/") + c.lang + ".aff";
    if (!file_exists(dic) || !file_exists(aff)) {
      if (std::getenv("CI") != nullptr)
        ADD_FAILURE() << dic << " is missing (hunspell-sv, hunspell-ru)";
      continue;
    }
    ASSERT_EQ(read_file(dic).find("\\/"), std::string::npos)
        << "an escaped slash: the count below would differ";

    const RunResult list = run_program(kScript, {c.lang});
    ASSERT_EQ(list.exit_code, 0) << list.err;
    EXPECT_EQ(list.err, "");
    const std::vector<std::string> words = lines_of(list.out);

    // unmunch's own output with the flags (from the first '/'), the
    // morphological fields (from a tab) and trailing blanks (sv_SE has
    // "lic. ") cut off: the distinct words in the order of their first
    // appearance.
    const RunResult raw = run_program(unmunch, {dic, aff});
    ASSERT_EQ(raw.exit_code, 0);
    std::vector<std::string> expected;
    std::unordered_set<std::string> distinct;
    for (std::string line : lines_of(raw.out)) {
      line = line.substr(0, line.find_first_of("/\t"));
      line = line.substr(0, line.find_last_not_of(' ') + 1);
      if (!line.empty() && distinct.insert(line).second) expected.push_back(line);
    }
    ASSERT_GT(expected.size(), 500000u);
    EXPECT_EQ(words.size(), distinct.size());
    EXPECT_TRUE(words == expected) << "the words differ from unmunch's, or their order";

    std::unordered_set<std::string> seen;
    for (const std::string& word : words) {
      EXPECT_EQ(word.find_first_of("/\t"), std::string::npos) << word;
      EXPECT_NE(word.back(), ' ') << word;
      EXPECT_TRUE(seen.insert(word).second) << "twice: " << word;
      if (::testing::Test::HasFailure()) break;
    }

    TempDir dir;
    write_file(dir.file(std::string(c.base) + ".DIC"), list.out);
    const std::string encoding = std::string("--encoding=") + c.code_page;
    const RunResult compile =
        run_program(TRIEMILL_BINARY, {encoding, "--skip-unencodable", "--large", c.base, "-o"},
                    {.cwd = dir.path()});
    ASSERT_EQ(compile.exit_code, 0) << compile.err;
    EXPECT_NE(compile.out.find("Done.\n"), std::string::npos);

    // --check reads the list as the compiler does, but stops at a word
    // the code page cannot hold: it is given the list without them, and
    // their number is the one the compiler reported.
    iconv_t cd = iconv_open(c.code_page, "UTF-8");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    std::string fitting;
    std::size_t left_out = 0;
    for (const std::string& word : words) {
      if (encodable(cd, word)) {
        fitting += word + "\n";
      } else {
        ++left_out;
      }
    }
    iconv_close(cd);
    if (left_out == 0) {
      EXPECT_EQ(compile.err.find("left out"), std::string::npos) << compile.err;
    } else {
      const std::string note = "triemill: left out " + std::to_string(left_out) + " words of " +
                               c.base + ".DIC that " + c.code_page +
                               " cannot hold (--skip-unencodable):\n";
      EXPECT_NE(compile.err.find(note), std::string::npos) << compile.err;
    }
    write_file(dir.file("fitting.DIC"), fitting);
    const RunResult check = run_program(
        TRIELOOK_BINARY, {encoding, "--check", std::string(c.base) + ".TRI", "fitting.DIC"},
        {.cwd = dir.path()});
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    EXPECT_NE(check.out.find("missing:  0\nextra:    0\n"), std::string::npos) << check.out;
  }
}

}  // namespace
}  // namespace triemill::testing
