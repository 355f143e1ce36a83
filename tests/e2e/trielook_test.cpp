// trielook end to end, as the independent judge of what the compiler
// writes: round trips through the built triemill on small tricky lists,
// the fuzz corpus, the sample and Debian's word lists, with and without -o;
// and the complaint for each kind of damage, made by changing bytes of
// real trie files.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "json_reader.h"
#include "process_runner.h"
#include "reading_rules.h"
#include "test_files.h"
#include "trie_walker.h"

namespace triemill::testing {
namespace {

std::string joined_lines(const std::set<std::string>& words) {
  std::string s;
  for (const std::string& w : words) s += w + "\n";
  return s;
}

// Compiles `list` as d.DIC in `dir`, with -o when `optimize`; returns the
// trie file's bytes.
std::string compile(const TempDir& dir, const std::string& list, bool optimize) {
  write_file(dir.file("d.DIC"), list);
  std::vector<std::string> args = {"d"};
  if (optimize) args.push_back("-o");
  const RunResult r = run_program(TRIEMILL_BINARY, args, {.cwd = dir.path()});
  EXPECT_EQ(r.exit_code, 0) << r.out.substr(r.out.size() > 400 ? r.out.size() - 400 : 0);
  return read_file(dir.file("d.TRI"));
}

RunResult look(const TempDir& dir, const std::vector<std::string>& args,
               const std::optional<std::string>& input = std::nullopt) {
  return run_program(TRIELOOK_BINARY, args, {.cwd = dir.path(), .input = input});
}

// Compiles `list` both ways and holds trielook's answers to the trie
// files against the words worked out above and against the test's own
// trie reader.
void expect_round_trip(const std::string& list) {
  const std::set<std::string> expected = words_by_reading_rules(list);
  long plain_records = -1;
  for (bool optimize : {false, true}) {
    SCOPED_TRACE(optimize ? "with -o" : "without -o");
    TempDir dir;
    const std::string trie = compile(dir, list, optimize);
    if (plain_records < 0) plain_records = static_cast<long>(trie.size() / 4);

    const RunResult check = look(dir, {"--check", "d.TRI", "d.DIC"});
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    EXPECT_NE(check.out.find("missing:  0\nextra:    0\n"), std::string::npos) << check.out;

    const RunResult sorted = look(dir, {"--dump", "--sorted", "d.TRI"});
    EXPECT_EQ(sorted.exit_code, 0) << sorted.err;
    EXPECT_TRUE(sorted.out == joined_lines(expected)) << "the dump differs from the list's words";
    bool walked = false;
    EXPECT_TRUE(trie_words(trie, &walked) == expected) << "the test's own reader disagrees";
    EXPECT_TRUE(walked);

    // The walk order holds the same words.
    const RunResult dump = look(dir, {"--dump", "d.TRI"});
    std::vector<std::string> in_order;
    for (std::size_t p = 0; p < dump.out.size();) {
      const std::size_t e = dump.out.find('\n', p);
      in_order.push_back(dump.out.substr(p, e - p));
      p = e + 1;
    }
    std::sort(in_order.begin(), in_order.end());
    EXPECT_TRUE(std::set<std::string>(in_order.begin(), in_order.end()) == expected);
    EXPECT_EQ(in_order.size(), expected.size());

    // Looking up every word, and near misses: every word found, each near
    // miss found exactly when it is a word.
    std::string queries;
    std::string answers;
    std::size_t k = 0;
    for (const std::string& w : expected) {
      queries += w + "\n";
      answers += w + "\tfound\n";
      if (k++ % 5 != 0) continue;
      std::string upper = w;
      for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      }
      for (const std::string& near : {w + "s", w.substr(0, w.size() - 1), upper}) {
        if (near.empty()) continue;
        queries += near + "\n";
        std::string lower = near;
        for (char& c : lower) {
          if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        }
        answers += near + (expected.count(lower) != 0 ? "\tfound\n" : "\tmissing\n");
      }
    }
    const RunResult lookup = look(dir, {"d.TRI"}, queries);
    EXPECT_TRUE(lookup.out == answers) << "a lookup answered wrongly";
    EXPECT_EQ(lookup.exit_code, answers.find("\tmissing\n") == std::string::npos ? 0 : 1);

    // As a text, every stored word made of letter bytes only is held, and
    // each of them with "qx" after it that is not stored comes out once,
    // in the order of the text.
    std::string text;
    std::string unknown;
    for (const std::string& w : expected) {
      const bool letters = std::all_of(w.begin(), w.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b >= 0x80 || (b >= 'a' && b <= 'z');
      });
      if (!letters) continue;
      text += w + ", " + w + "qx. " + w + "\n";
      if (expected.count(w + "qx") == 0) unknown += w + "qx\n";
    }
    const RunResult scan = look(dir, {"--unknown", "d.TRI"}, text);
    EXPECT_TRUE(scan.out == unknown) << "--unknown answered wrongly";
    EXPECT_EQ(scan.exit_code, unknown.empty() ? 0 : 1);

    // Sharing changes the records written, never the plain trie's size.
    const RunResult stats = look(dir, {"--stats", "d.TRI"});
    EXPECT_EQ(stats.exit_code, 0);
    EXPECT_NE(stats.out.find("plain trie records:  " + std::to_string(plain_records) + "\n"),
              std::string::npos)
        << stats.out;
    EXPECT_NE(stats.out.find("unreached records:   0\n"), std::string::npos) << stats.out;
    EXPECT_NE(stats.out.find("words:               " + std::to_string(expected.size()) + "\n"),
              std::string::npos)
        << stats.out;
  }
}

TEST(TrielookRoundTrip, SmallListsThatTestTheReadingRules) {
  std::string long_line(200, 'q');
  for (std::size_t k = 0; k < long_line.size(); ++k) long_line[k] = static_cast<char>('a' + k % 26);
  std::string many_roots;
  for (int c = 0x80; c <= 0xff; ++c) {
    many_roots += static_cast<char>(c);
    many_roots += "x\n";
  }
  const std::string lists[] = {
      "cat\ncar\ncot\n",
      "bat\ncat\nrat\nbats\ncats\n",
      "Apple\napple\nAPPLES\nb\n\nba\n",
      "one\r\ntwo\r\nthree",
      "end\x1amissing\n",
      std::string("ab\0cd\nabc\n", 10),
      long_line + "\n" + long_line.substr(0, 77) + "\n" + long_line.substr(0, 76) + "\n",
      many_roots + "ab\nabc\nabd\nxab\nxabc\nxabd\n",
  };
  for (const std::string& list : lists) {
    SCOPED_TRACE(list.substr(0, 40));
    expect_round_trip(list);
  }
}

TEST(TrielookRoundTrip, FuzzCorpusAndSample) {
  // Every starting input of the fuzzer is a word list of its own.
  std::vector<std::string> paths = {std::string(TRIEMILL_SAMPLE) + "/english.DIC"};
  DIR* d = opendir(TRIEMILL_CORPUS);
  ASSERT_NE(d, nullptr) << TRIEMILL_CORPUS;
  while (const dirent* e = readdir(d)) {
    const std::string path = std::string(TRIEMILL_CORPUS) + "/" + e->d_name;
    if (std::filesystem::is_regular_file(path)) paths.push_back(path);
  }
  closedir(d);
  std::sort(paths.begin(), paths.end());
  ASSERT_GT(paths.size(), 10u);
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const std::string list = read_file(path);
    // A list that stores nothing makes no trie file to read.
    if (words_by_reading_rules(list).empty()) continue;
    expect_round_trip(list);
  }
}

class TrielookDebianList : public ::testing::TestWithParam<const char*> {};

TEST_P(TrielookDebianList, RoundTrip) {
  const std::string path = std::string("/usr/share/dict/") + GetParam();
  if (!file_exists(path)) {
    if (std::getenv("CI") != nullptr) FAIL() << path << " is missing";
    GTEST_SKIP() << path << " is not installed";
  }
  expect_round_trip(read_file(path));
}

INSTANTIATE_TEST_SUITE_P(Lists, TrielookDebianList,
                         ::testing::Values("american-english", "spanish", "italian"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// The words of `n` times `letter`.
std::string repeated(char letter, std::size_t n) { return std::string(n, letter); }

TEST(TrielookDamage, EachKindOfDamageExitsWith2AndSaysWhat) {
  struct Case {
    const char* what;
    std::string list;
    bool optimize;
    std::function<void(std::string&)> damage;
    std::string message;
    std::string hint = "";  // after the message, for a file that is no trie file at all
  };
  const std::string text_hint =
      "it looks like text (a word list?), not a trie file; triemill BASE compiles BASE.DIC into "
      "the trie file BASE.TRI";
  const std::string binary_hint = "it does not look like a trie file made by triemill at all";
  const Case cases[] = {
      {"empty", "bat\ncat\n", false, [](std::string& f) { f.clear(); }, "the file is empty"},
      {"cut short", "bat\ncat\n", false, [](std::string& f) { f.pop_back(); },
       "its size, 23 bytes, is not a multiple of 4"},
      {"link beyond the end", "bat\ncat\nrat\n", true, [](std::string& f) { f[2] = 9; },
       "record 0 links to record 9, beyond the end of the file (7 records)"},
      {"jump to a jump", "bat\ncat\nrat\n", true, [](std::string& f) { f[26] = 4; },
       "jump record 6 leads to jump record 4"},
      {"no NO_CHILD at the end", "bat\ncat\n", false, [](std::string& f) { f[21] = 0x10; },
       "record 5 has a next level beyond the end of the file (NO_CHILD is clear)"},
      {"cycle", "xbat\nxcat\n", true, [](std::string& f) { f[22] = 1; },
       "the chain at record 1 lies below itself: the trie loops"},
      {"word too long", repeated('a', 77) + "\n" + repeated('b', 77) + "\n", false,
       [](std::string& f) { f[4 * 76 + 1] = 0x10; },
       "a word longer than 77 bytes, the most the compiler stores, runs through record 77"},
      {"foreign file", "bat\n", false, [](std::string& f) { f = "hello, world"; },
       "record 0 has unknown flag bits set (byte 1 holds 0x65)", text_hint},
      {"the word list given by mistake", "bat\n", false,
       [](std::string& f) { f = "bat\r\ncat\r\n\x1a"; },
       "its size, 11 bytes, is not a multiple of 4", text_hint},
      {"an image", "bat\n", false,
       [](std::string& f) {
         f = bytes({0x89, 'P', 'N', 'G', 13, 10, 0x1a, 10, 0, 0, 0, 13});
       },
       "record 0 has unknown flag bits set (byte 1 holds 0x50)", binary_hint},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::string trie = compile(dir, c.list, c.optimize);
    c.damage(trie);
    write_file(dir.file("d.TRI"), trie);
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"d.TRI", "bat"},
                                               {"--dump", "d.TRI"},
                                               {"--check", "d.TRI", "d.DIC"},
                                               {"--stats", "d.TRI"},
                                               {"--dot", "d.TRI"}}) {
      const RunResult r = look(dir, args);
      EXPECT_EQ(r.exit_code, 2) << args[0];
      EXPECT_EQ(r.out, "") << args[0];
      std::string expected = "trielook: d.TRI: " + c.message + "\n";
      if (!c.hint.empty()) expected += "trielook: hint: d.TRI: " + c.hint + "\n";
      EXPECT_EQ(r.err, expected) << args[0];
    }
  }
}

TEST(TrielookDamage, AMissingFileExitsWith2) {
  TempDir dir;
  const RunResult r = look(dir, {"none.TRI", "bat"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "trielook: none.TRI: cannot open: No such file or directory\n");
}

TEST(TrielookCommandLine, HelpVersionAndUsage) {
  TempDir dir;
  const RunResult help = look(dir, {"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("--check"), std::string::npos);
  const RunResult version = look(dir, {"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, "trielook 1.0\n");
  const RunResult usage = look(dir, {});
  EXPECT_EQ(usage.exit_code, 2);
  EXPECT_EQ(usage.out, "");
  EXPECT_EQ(usage.err, "trielook: no trie file given; try 'trielook --help'\n");
}

// ---------------------------------------------------------------------------
// Memory: a trie file of a few hundred bytes can spell millions of words
// (every level shares the one chain below it), and a text can hold
// millions of distinct words; trielook needs memory for the file and what
// it reads, not for those.

// `levels` levels of the chain b, a (in that order, not sorted), each
// letter a word end whose next level is a jump to the chain of the next
// level: the words are every string of a and b of 1 to `levels` letters,
// 2^(levels + 1) - 2 of them, in 4 * levels - 2 records.
std::string shared_chain_file(int levels) {
  std::string file;
  const auto record = [&file](char letter, bool has_child, std::uint32_t link) {
    const int flags = (letter != 0 ? 0x10 : 0) | (has_child ? 0 : 0x20);
    file += letter;
    file += static_cast<char>(flags | static_cast<int>(link >> 16));
    file += static_cast<char>(link & 0xFF);
    file += static_cast<char>((link >> 8) & 0xFF);
  };
  for (int k = 0; k + 1 < levels; ++k) {
    const auto at = static_cast<std::uint32_t>(4 * k);
    record('b', true, at + 2);
    record(0, false, at + 4);
    record('a', true, 0);
    record(0, false, at + 4);
  }
  const auto at = static_cast<std::uint32_t>(4 * (levels - 1));
  record('b', false, at + 1);
  record('a', false, 0);
  return file;
}

// The words of shared_chain_file(levels), sorted.
std::set<std::string> shared_chain_words(int levels) {
  std::set<std::string> words;
  std::vector<std::string> level = {""};
  for (int k = 0; k < levels; ++k) {
    std::vector<std::string> next;
    for (const std::string& w : level) {
      next.push_back(w + "a");
      next.push_back(w + "b");
    }
    words.insert(next.begin(), next.end());
    level = std::move(next);
  }
  return words;
}

// What --check prints for these sets of words, worked out from the sets.
std::string check_output(const std::set<std::string>& expected,
                         const std::set<std::string>& stored) {
  std::vector<std::string> missing;
  std::vector<std::string> extra;
  std::set_difference(expected.begin(), expected.end(), stored.begin(), stored.end(),
                      std::back_inserter(missing));
  std::set_difference(stored.begin(), stored.end(), expected.begin(), expected.end(),
                      std::back_inserter(extra));
  std::string out = "expected: " + std::to_string(expected.size()) + " distinct words\n" +
                    "stored:   " + std::to_string(stored.size()) + " distinct words\n" +
                    "missing:  " + std::to_string(missing.size()) + "\n" +
                    "extra:    " + std::to_string(extra.size()) + "\n";
  for (const auto& [what, words] : {std::pair{"missing", &missing}, std::pair{"extra", &extra}}) {
    for (std::size_t k = 0; k < words->size() && k < 10; ++k) {
      out += std::string(what) + " word: " + (*words)[k] + "\n";
    }
    if (words->size() > 10) {
      out += "... and " + std::to_string(words->size() - 10) + " more " + what + " words\n";
    }
  }
  return out + (missing.empty() && extra.empty()
                    ? "The file stores exactly the words of the list.\n"
                    : "The file and the list differ.\n");
}

TEST(TrielookMemory, ASharedChainFileIsCheckedAndListedInByteOrder) {
  TempDir dir;
  const int levels = 7;
  write_file(dir.file("s.TRI"), shared_chain_file(levels));
  const std::set<std::string> stored = shared_chain_words(levels);
  // The walk in chain order gives b first; sorted, a first.
  const RunResult dump = look(dir, {"--dump", "s.TRI"});
  EXPECT_TRUE(dump.out.starts_with("b\nbb\nbbb\n")) << dump.out.substr(0, 40);
  const RunResult sorted = look(dir, {"--dump", "--sorted", "s.TRI"});
  EXPECT_EQ(sorted.exit_code, 0);
  EXPECT_TRUE(sorted.out == joined_lines(stored)) << sorted.out.substr(0, 100);
  const struct {
    const char* what;
    std::set<std::string> list;
  } lists[] = {
      {"the same words", stored},
      {"some missing, some extra, each side more than ten",
       {"aab",
        "ab",
        "abababab",
        "b",
        "ba",
        "bbbbbbb",
        "bbbbbbbb",
        "c",
        "zz",
        "\xe9"
        "a",
        "aac",
        "aaaaaaaaa",
        "ac",
        "bac",
        "bbc",
        "a'b",
        "a",
        "aa",
        "abc",
        "cc"}},
      {"only extra words", {}},
  };
  for (const auto& l : lists) {
    SCOPED_TRACE(l.what);
    // Words of one byte are never expected: the compiler stores none.
    std::set<std::string> expected;
    for (const std::string& w : l.list) {
      if (w.size() > 1) expected.insert(w);
    }
    write_file(dir.file("s.DIC"), joined_lines(l.list));
    const RunResult check = look(dir, {"--check", "s.TRI", "s.DIC"});
    EXPECT_EQ(check.out, check_output(expected, stored));
    EXPECT_EQ(check.exit_code, expected == stored ? 0 : 1);
  }
}

TEST(TrielookMemory, MillionsOfSharedWordsNeedTheMemoryOfTheFile) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than any limit allows";
#else
  // 8,388,606 words of up to 22 letters, 344 bytes: held as strings they
  // take about 1 GB.
  constexpr long kLimit = 200L << 20;
  constexpr int kLevels = 22;
  const std::string words = std::to_string((1L << (kLevels + 1)) - 2);
  TempDir dir;
  write_file(dir.file("s.TRI"), shared_chain_file(kLevels));
  write_file(dir.file("s.DIC"), "aab\nbbbb\nzz\nab\n");
  const RunOptions limited{.cwd = dir.path(), .address_space_limit = kLimit};
  const RunResult check = run_program(TRIELOOK_BINARY, {"--check", "s.TRI", "s.DIC"}, limited);
  std::string first_extra;
  for (int k = 1; k <= 10; ++k) first_extra += "extra word: " + std::string(k, 'a') + "\n";
  EXPECT_EQ(check.exit_code, 1) << check.err;
  EXPECT_EQ(check.out, "expected: 4 distinct words\nstored:   " + words +
                           " distinct words\nmissing:  1\nextra:    " +
                           std::to_string((1L << (kLevels + 1)) - 2 - 3) + "\nmissing word: zz\n" +
                           first_extra + "... and " +
                           std::to_string((1L << (kLevels + 1)) - 2 - 3 - 10) +
                           " more extra words\nThe file and the list differ.\n");
  EXPECT_EQ(check.err, "");
  const RunResult json =
      run_program(TRIELOOK_BINARY, {"--check", "--json", "s.TRI", "s.DIC"}, limited);
  EXPECT_EQ(json.exit_code, 1) << json.err;
  EXPECT_NE(json.out.find("\"stored\": " + words), std::string::npos) << json.out;
  // Listed sorted: a first, b * 22 last, every word once.
  const std::string trielook = "'" + std::string(TRIELOOK_BINARY) + "' --dump --sorted s.TRI";
  for (const auto& [tail, out] : {std::pair{"head -n 3", std::string("a\naa\naaa\n")},
                                  std::pair{"tail -n 1", std::string(kLevels, 'b') + "\n"},
                                  std::pair{"wc -l", words + "\n"}}) {
    const RunResult r = run_program("/bin/sh", {"-c", trielook + " | " + tail}, limited);
    EXPECT_EQ(r.exit_code, 0) << tail << r.err;
    EXPECT_EQ(r.out, out) << tail;
    // When head has left, writing fails (here SIGPIPE is ignored).
    if (!out.starts_with("a\n")) {
      EXPECT_EQ(r.err, "") << tail;
    }
  }
#endif
}

// Two million distinct unknown words (16 MB) would take some 150 MB to
// keep; the tables are bounded, every word still comes out once (none of
// them repeats past the first table), the repeats of the first words do
// not, and stderr says once that the first table is full.
TEST(TrielookMemory, MillionsOfDistinctUnknownWordsNeedBoundedMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than any limit allows";
#else
  constexpr long kLimit = 100L << 20;
  constexpr long kWords = 2000000;
  TempDir dir;
  write_file(dir.file("d.TRI"), compile(dir, "bat\ncat\n", true));
  std::string text;
  std::string unknown;
  std::string word = "qxaaaaa";
  for (long k = 0; k < kWords; ++k) {
    text += word + (k % 10 == 9 ? "\n" : " ");
    unknown += word + "\n";
    for (std::size_t p = word.size() - 1; word[p]++ == 'z'; --p) word[p] = 'a';
  }
  text += "bat " + text.substr(0, 8000);
  write_file(dir.file("t.txt"), text);
  const RunResult r = run_program(TRIELOOK_BINARY, {"--unknown", "d.TRI", "t.txt"},
                                  {.cwd = dir.path(), .address_space_limit = kLimit});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(r.out == unknown) << r.out.size() << " bytes instead of " << unknown.size();
  EXPECT_EQ(r.err,
            "trielook: 466033 distinct unknown words fill the 32 MB kept to print each once; "
            "from here on a new one may be printed more than once\n");
#endif
}

// A list of known size is read whole and its words kept in its own bytes;
// a pipe is read as a stream. Both give the same answer, byte for byte,
// on lists that differ from the file in every way the reading rules allow.
TEST(TrielookCheck, AListReadWholeOrAsAStreamGivesTheSameAnswer) {
  TempDir dir;
  std::string list;
  for (int c = 0x80; c <= 0xff; c += 3) list += std::string(1, static_cast<char>(c)) + "q\n";
  list += "cat\ncats\ncatsup\nCAT\nca\nc\n" + repeated('l', 200) + "\n";
  compile(dir, list, true);
  const std::string lists[] = {
      list,
      "",
      "Cats\r\ncat\r\ncat\r\nzebra\r\n" + repeated('l', 154) + "\x1a" + "after\n",
      list.substr(0, list.size() - 30) + "dog\ndogs\n\xff\xfe",
  };
  for (const std::string& l : lists) {
    SCOPED_TRACE(::testing::PrintToString(l.substr(0, 30)));
    write_file(dir.file("l.DIC"), l);
    const RunResult whole = look(dir, {"--check", "d.TRI", "l.DIC"});
    const RunResult stream = look(dir, {"--check", "d.TRI", "/dev/stdin"}, l);
    EXPECT_EQ(whole.out, stream.out);
    EXPECT_EQ(whole.exit_code, stream.exit_code);
    EXPECT_EQ(whole.exit_code, l == list ? 0 : 1) << whole.out << whole.err;
    EXPECT_EQ(whole.err + stream.err, "");
  }
}

// ---------------------------------------------------------------------------
// --json: one object with the figures of the text output, checked by
// parsing it.

// The number at the end of the text line that begins with `label`.
long text_figure(const std::string& out, const std::string& label) {
  const std::size_t at = out.find("\n" + label);
  const std::size_t start = at == std::string::npos ? (out.rfind(label, 0) == 0 ? 0 : at) : at + 1;
  EXPECT_NE(start, std::string::npos) << label << " in " << out;
  if (start == std::string::npos) return -1;
  return std::strtol(out.c_str() + start + label.size(), nullptr, 10);
}

TEST(TrielookJson, StatsGiveTheFiguresOfTheTextAsOneObject) {
  TempDir dir;
  compile(dir, read_file(std::string(TRIEMILL_SAMPLE) + "/english.DIC"), true);
  const RunResult text = look(dir, {"--stats", "d.TRI"});
  const RunResult json = look(dir, {"--stats", "--json", "d.TRI"});
  ASSERT_EQ(json.exit_code, 0) << json.err;
  EXPECT_EQ(json.err, "");
  ASSERT_TRUE(json.out.ends_with("}\n")) << json.out;
  const std::optional<JsonValue> v = parse_json(json.out);
  ASSERT_TRUE(v && v->kind == JsonValue::Kind::kObject) << json.out;
  const struct {
    const char* key;
    const char* label;
  } figures[] = {
      {"records", "records:"},
      {"jump_records", "jump records:"},
      {"word_ends", "word ends:"},
      {"words", "words:"},
      {"chains", "chains:"},
      {"longest_chain", "longest chain:"},
      {"depth", "depth:"},
      {"unreached_records", "unreached records:"},
      {"plain_trie_records", "plain trie records:"},
      {"saved_records", "saved by sharing:"},
  };
  for (const auto& f : figures) {
    const JsonValue* n = v->find(f.key);
    ASSERT_TRUE(n && n->kind == JsonValue::Kind::kNumber) << f.key;
    EXPECT_EQ(n->number, static_cast<double>(text_figure(text.out, f.label))) << f.key;
  }
  EXPECT_EQ(v->keys.size(), std::size(figures) + 2) << json.out;
  const JsonValue* bytes_saved = v->find("saved_bytes");
  ASSERT_TRUE(bytes_saved);
  EXPECT_EQ(bytes_saved->number, 4 * v->find("saved_records")->number);
  // The share as the text shows it: "(33.8%)".
  const JsonValue* percent = v->find("saved_percent");
  ASSERT_TRUE(percent && percent->kind == JsonValue::Kind::kNumber);
  char shown[32];
  std::snprintf(shown, sizeof shown, "(%.1f%%)", percent->number);
  EXPECT_NE(text.out.find(shown), std::string::npos) << shown << " in " << text.out;
}

TEST(TrielookJson, CheckGivesCountsTheFirstDifferencesAndTheVerdict) {
  TempDir dir;
  compile(dir, "bat\ncat\nq\"uote\n", false);
  struct Case {
    const char* name;
    std::string list;
    long expected, stored, missing, extra;
    std::vector<std::string> missing_words, extra_words;
    int exit_code;
  };
  std::string many = "bat\ncat\nq\"uote\n";
  std::vector<std::string> first_ten;
  for (char c = 'a'; c <= 'l'; ++c) {
    many += std::string("z") + c + "\n";
    if (first_ten.size() < 10) first_ten.push_back(std::string("z") + c);
  }
  const Case cases[] = {
      {"the same words", "BAT\ncat\ncat\nq\"uote\n", 3, 3, 0, 0, {}, {}, 0},
      // A byte that is no UTF-8 comes back as its Latin-1 code point.
      {"differences", "bat\ncaf\xe9\n", 2, 3, 1, 2, {"caf\xc3\xa9"}, {"cat", "q\"uote"}, 1},
      {"more than ten missing", many, 15, 3, 12, 0, first_ten, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(dir.file("list.DIC"), c.list);
    const RunResult r = look(dir, {"--check", "--json", "d.TRI", "list.DIC"});
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    const std::optional<JsonValue> v = parse_json(r.out);
    ASSERT_TRUE(v && v->kind == JsonValue::Kind::kObject) << r.out;
    EXPECT_EQ(v->keys.size(), 7u) << r.out;
    for (const auto& [key, want] :
         {std::pair{"expected", c.expected}, std::pair{"stored", c.stored},
          std::pair{"missing", c.missing}, std::pair{"extra", c.extra}}) {
      const JsonValue* n = v->find(key);
      ASSERT_TRUE(n && n->kind == JsonValue::Kind::kNumber) << key;
      EXPECT_EQ(n->number, static_cast<double>(want)) << key;
    }
    for (const auto& [key, want] :
         {std::pair{"missing_words", &c.missing_words}, std::pair{"extra_words", &c.extra_words}}) {
      const JsonValue* a = v->find(key);
      ASSERT_TRUE(a && a->kind == JsonValue::Kind::kArray) << key;
      std::vector<std::string> got;
      for (const JsonValue& item : a->items) got.push_back(item.text);
      EXPECT_EQ(got, *want) << key;
    }
    const JsonValue* equal = v->find("equal");
    ASSERT_TRUE(equal && equal->kind == JsonValue::Kind::kBool);
    EXPECT_EQ(equal->boolean, c.exit_code == 0);
  }
}

}  // namespace
}  // namespace triemill::testing
