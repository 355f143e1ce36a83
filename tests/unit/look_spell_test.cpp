// trielook as a spell checker: splitting texts into words, the unknown
// words of a text (--unknown, --lines) and the suggestions (--suggest,
// --max), on trie files compiled in-process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <compare>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/encoding.h"
#include "in_process.h"
#include "look/edit_costs.h"
#include "look/look_arguments.h"
#include "look/look_command.h"
#include "look/lookup.h"
#include "look/sound_keys.h"
#include "look/spell_commands.h"
#include "look/suggestions.h"
#include "look/text_words.h"
#include "look/trie_file.h"
#include "look/unknown_words.h"
#include "suggestion_reference.h"
#include "test_files.h"
#include "trie_walker.h"

namespace triemill::look {
namespace {

using testing::TempDir;
using testing::write_file;

// The trie file of `list`, compiled in-process.
std::string compiled(const std::string& list, bool optimize) {
  testing::InProcessResult r = testing::compile_in_process(list, optimize);
  EXPECT_FALSE(r.status) << r.status->message;
  return r.trie_file;
}

TrieFile loaded(const std::string& bytes) {
  TrieFile file;
  const Status s = decode_trie_file(bytes, file);
  EXPECT_FALSE(s) << s->message;
  return file;
}

struct Outcome {
  int code;
  std::string out;
  std::string err;
};

// Runs trielook in `dir` with `args` after the program name, an argument
// "@NAME" standing for the file NAME in `dir`; standard input holds
// `input`.
Outcome trielook(const TempDir& dir, std::vector<std::string> args, const std::string& input = "") {
  write_file(dir.file("stdin"), input);
  const int fd = ::open(dir.file("stdin").c_str(), O_RDONLY);
  EXPECT_GE(fd, 0);
  for (std::string& a : args) {
    if (a.rfind("@", 0) == 0) a = dir.file(a.substr(1));
  }
  args.insert(args.begin(), "trielook");
  Console out(-1);
  Console err(-1);
  const int code = run_trielook(args, out, err, fd);
  ::close(fd);
  return {code, out.captured(), err.captured()};
}

// What a text splits into, as "word@line:column" items.
class Collect : public RunSink {
 public:
  void run(const TextRun& r) override {
    items.push_back(std::string(r.bytes) + (r.has_apostrophe ? "'" : "") +
                    (r.typographic ? "~" : "") + "@" + std::to_string(r.line) + ":" +
                    std::to_string(r.column));
  }
  std::vector<std::string> items;
};

TEST(TextWords, RunsArePositionedAndTheSameWhateverThePieces) {
  const std::string text =
      "Don't stop,rock'n'roll!\r\n  'tis dogs' o''clock 42x\n\n"
      "caf\xc3\xa9 \xe2\x80\x99quoted\xe2\x80\x99 a-b\tend\n"
      // UTF-8 quotation marks, dashes, ellipsis and guillemets separate;
      // U+2019 joins as ' does; other sequences are letters, and so is a
      // mark cut by the end of the text.
      "\xe2\x80\x9chi\xe2\x80\x9d\xe2\x80\x94"
      "and Don\xe2\x80\x99t dogs\xe2\x80\x99 "
      "\xc2\xabx\xc2\xbb a\xe2\x80\xa6"
      "b \xe2\x82\xac"
      "1 \xe2\x80";
  Collect whole;
  TextSplitter splitter;
  splitter.feed(text, whole);
  splitter.finish(whole);
  const std::vector<std::string> expected = {"Don't'@1:1",
                                             "stop@1:7",
                                             "rock'n'roll'@1:12",
                                             "tis@2:4",
                                             "dogs@2:8",
                                             "o@2:14",
                                             "clock@2:17",
                                             "x@2:25",
                                             "caf\xc3\xa9@4:1",
                                             "quoted@4:10",
                                             "a@4:20",
                                             "b@4:22",
                                             "end@4:24",
                                             "hi@5:4",
                                             "and@5:12",
                                             "Don\xe2\x80\x99t'~@5:16",
                                             "dogs@5:24",
                                             "x@5:34",
                                             "a@5:38",
                                             "b@5:42",
                                             "\xe2\x82\xac@5:44",
                                             "\xe2\x80@5:49"};
  EXPECT_EQ(whole.items, expected);
  // Fed in pieces of every size, and byte by byte, the runs are the same;
  // the splitter starts over at line 1 after finish.
  for (std::size_t size = 1; size <= text.size(); ++size) {
    Collect pieces;
    for (int pass = 0; pass < 2; ++pass) {
      for (std::size_t p = 0; p < text.size(); p += size)
        splitter.feed(text.substr(p, size), pieces);
      splitter.finish(pieces);
    }
    std::vector<std::string> twice = expected;
    twice.insert(twice.end(), expected.begin(), expected.end());
    ASSERT_EQ(pieces.items, twice) << "pieces of " << size;
  }
  // An empty text, and a text ending in an apostrophe after a run.
  Collect tail;
  splitter.finish(tail);
  splitter.feed("it'", tail);
  splitter.finish(tail);
  EXPECT_EQ(tail.items, (std::vector<std::string>{"it@1:1"}));
}

// The list every --unknown case runs against: "don't" is stored, "can't"
// is not (but "can" is).
const char kList[] = "cat\ncats\ndog\ndon't\ncan\nrock\nroll\nthe\nclock\ncaf\xc3\xa9\nend\nline\n";

TEST(LookUnknown, TableOfTexts) {
  struct Case {
    const char* what;
    std::string text;
    std::string unknown;  // the output of --unknown
  };
  const Case cases[] = {
      {"all held, any case", "The cat, the CATS; dog.", ""},
      {"punctuation and digits separate", "cat,dig.cow;42dogx7(ewe)", "dig\ncow\ndogx\newe\n"},
      {"once each, as first spelled, in order", "Cow cow COW ewe Ewe cOw", "Cow\newe\n"},
      {"an apostrophe word held whole", "don't DON'T", ""},
      {"not held whole: split, one-byte pieces skipped", "can't won't o'clock", "won\n"},
      {"every apostrophe splits", "rock'n'roll rock'n'rool", "rool\n"},
      {"quotes and doubled apostrophes", "'cat' cats' ''dog'' cat''s 'x'", ""},
      {"one-letter words are never stored", "a I x b C", ""},
      {"CRLF lines", "cat\r\ndgo\r\ncat\r\n", "dgo\n"},
      {"bytes above 0x7F are letters", "caf\xc3\xa9 CAF\xc3\xa9 na\xc3\xafve \xe9t\xe9",
       "na\xc3\xafve\n\xe9t\xe9\n"},
      {"a typographic apostrophe reads as '", "don\xe2\x80\x99t can\xe2\x80\x99t won\xe2\x80\x99t",
       "won\n"},
      {"the last word without a line feed", "cat\nend of lines", "of\nlines\n"},
      {"an empty text", "", ""},
  };
  TempDir dir;
  write_file(dir.file("d.TRI"), compiled(kList, true));
  for (const Case& c : cases) {
    write_file(dir.file("text"), c.text);
    const Outcome file = trielook(dir, {"--unknown", "@d.TRI", "@text"});
    EXPECT_EQ(file.out, c.unknown) << c.what;
    EXPECT_EQ(file.code, c.unknown.empty() ? 0 : 1) << c.what;
    EXPECT_EQ(file.err, "") << c.what;
    const Outcome piped = trielook(dir, {"--unknown", "@d.TRI"}, c.text);
    EXPECT_EQ(piped.out, c.unknown) << c.what;
  }
}

// Texts as people write them: the typographic marks of UTF-8, read as
// they are and converted to a code page; characters a code page lacks.
TEST(LookUnknown, TypographicMarksAndForeignCharacters) {
  struct Case {
    const char* what;
    bool encoded;  // --encoding=CP850 on the CP850 trie, else the UTF-8 one
    std::string text;
    std::string unknown;  // the output of --unknown
  };
  const Case cases[] = {
      {"U+2019 is the apostrophe", false, "Don\u2019t stop, don\u2019t", ""},
      {"not held whole: its pieces", false,
       "dont\u2019 \u2019the wouldn\u2019t rock\u2019n\u2019roll", "dont\nwouldn\n"},
      {"quotes and dashes separate", false, "\u201chello\u201d\u2014and hello\u2013and\u2010stop",
       ""},
      {"guillemets and the ellipsis", false, "\u00abhello\u00bb \u2039and\u203a stop\u2026the", ""},
      {"other characters are letters", false, "\u20acuro caf\u00e9 \u2122the",
       "\u20acuro\n\u2122the\n"},
      {"a separated word once", false, "hellx\u2014hellx \u201chellx\u201d", "hellx\n"},
      {"U+2019 and U+02BC in a code page", true,
       "l\u2019\u00e9t\u00e9 L\u02bc\u00c9T\u00c9 l\u2019hiver", "\u00c9T\u00c9\n"},
      {"a piece not held", true, "l\u2019\u00e9t\u00e9x", "\u00e9t\u00e9x\n"},
      {"marks it lacks or holds separate", true,
       "\u201chiver\u201d\u2014\u00abcaf\u00e9\u00bb hiver\u2026caf\u00e9", ""},
      {"a character it lacks: its word, as written", true, "\u2603hiver caf\u00e9 hiv\u20acr",
       "\u2603hiver\nhiv\u20acr\n"},
      {"the same only with the same characters", true, "caf\u2603 caf\u2605 CAF\u2603 caf\u2605",
       "caf\u2603\ncaf\u2605\n"},
      {"one character alone is skipped", true, "\u2603 \u20ac hiver", ""},
      {"decomposed letters are composed first", true, "cafe\u0301 e\u0301te\u0301", ""},
      {"a byte 0 still separates", true, std::string("hiver\0caf\u00e9", 12), ""},
  };
  TempDir dir;
  write_file(dir.file("u.TRI"),
             compiled("don't\nhello\nand\nstop\nthe\ncaf\xc3\xa9\nrock\nroll\n", true));
  write_file(dir.file("c.TRI"), compiled("caf\x82\n\x82t\x82\nhiver\nl'hiver\n", true));
  for (const Case& c : cases) {
    write_file(dir.file("text"), c.text);
    const std::vector<std::string> args =
        c.encoded ? std::vector<std::string>{"--encoding=CP850", "--unknown", "@c.TRI", "@text"}
                  : std::vector<std::string>{"--unknown", "@u.TRI", "@text"};
    const Outcome r = trielook(dir, args);
    EXPECT_EQ(r.out, c.unknown) << c.what;
    EXPECT_EQ(r.code, c.unknown.empty() ? 0 : 1) << c.what;
    EXPECT_EQ(r.err, "") << c.what;
  }
  // Columns count the bytes of the text as given, or the characters of
  // the code page; suggestions go with a word a code page lacks too.
  write_file(dir.file("text"),
             "\u201cxyz\u201d \u00e9t\u00e9\u2026caf\u2603 L\u2019\u00e9t\u00e9s");
  Outcome r =
      trielook(dir, {"--encoding=CP850", "--unknown", "--lines", "--suggest", "@c.TRI", "@text"});
  const std::string name = dir.file("text");
  EXPECT_EQ(r.out, name + ":1:2: xyz:\n" + name + ":1:11: caf\u2603: caf\u00e9\n" + name +
                       ":1:18: \u00e9t\u00e9s: \u00e9t\u00e9\n");
  r = trielook(dir, {"--unknown", "--lines", "@u.TRI", "@text"});
  EXPECT_EQ(r.out, name + ":1:4: xyz\n" + name + ":1:11: \xc3\xa9t\xc3\xa9\n" + name +
                       ":1:19: caf\u2603\n" + name + ":1:30: \xc3\xa9t\xc3\xa9s\n");
  // Bytes that are not UTF-8 still stop a converted text.
  write_file(dir.file("text"), "hiver\ncaf\xe9\n");
  r = trielook(dir, {"--encoding=CP850", "--unknown", "@c.TRI", "@text"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "trielook: " + name + ": line 2: byte E9 is not valid UTF-8\n");
}

TEST(LookUnknown, LinesGiveEveryOccurrenceWithItsPosition) {
  TempDir dir;
  write_file(dir.file("d.TRI"), compiled(kList, false));
  write_file(dir.file("t1"), "cat cow\r\n  can't Cow\n\nend ewe");
  write_file(dir.file("t2"), "o'clck\n");
  const Outcome o = trielook(dir, {"--unknown", "--lines", "@d.TRI", "@t1", "-", "@t2"}, "x cow");
  EXPECT_EQ(o.code, 1);
  const std::string t1 = dir.file("t1");
  const std::string t2 = dir.file("t2");
  EXPECT_EQ(o.out, t1 + ":1:5: cow\n" + t1 + ":2:9: Cow\n" + t1 + ":4:5: ewe\n" +
                       "<stdin>:1:3: cow\n" + t2 + ":1:3: clck\n");
  // Without --lines the same texts give each word once.
  EXPECT_EQ(trielook(dir, {"--unknown", "@d.TRI", "@t1", "-", "@t2"}, "x cow").out,
            "cow\newe\nclck\n");
}

TEST(LookUnknown, AnUnreadableTextExitsWith2AfterTheOthers) {
  TempDir dir;
  write_file(dir.file("d.TRI"), compiled(kList, false));
  write_file(dir.file("t1"), "cat cow");
  const Outcome o = trielook(dir, {"--unknown", "@d.TRI", "@tnone", "@t1", dir.path()});
  EXPECT_EQ(o.code, 2);
  EXPECT_EQ(o.out, "cow\n");
  EXPECT_EQ(o.err, "trielook: " + dir.file("tnone") + ": cannot open: No such file or directory\n" +
                       "trielook: " + dir.path() + ": cannot read: Is a directory\n");
}

TEST(LookUnknown, WithSuggestEachUnknownWordHasItsSuggestions) {
  TempDir dir;
  write_file(dir.file("d.TRI"), compiled(kList, true));
  write_file(dir.file("t1"), "teh cta\nzzzzz Teh");
  EXPECT_EQ(trielook(dir, {"--unknown", "--suggest", "@d.TRI", "@t1"}).out,
            "teh: the\ncta: cat, cats, can\nzzzzz:\n");
  const std::string t1 = dir.file("t1");
  const Outcome lines =
      trielook(dir, {"--suggest", "--max", "1", "--lines", "--unknown", "@d.TRI", "@t1"});
  EXPECT_EQ(lines.code, 1);
  EXPECT_EQ(lines.out, t1 + ":1:1: teh: the\n" + t1 + ":1:5: cta: cat\n" + t1 + ":2:1: zzzzz:\n" +
                           t1 + ":2:7: Teh: the\n");
}

// --unknown with tables that hold a few words: every unknown word is
// still printed, each of the first ones once; a later one comes again
// only after the table of recent words was emptied, and stderr says so
// once. With --lines the output is what unbounded tables give.
TEST(LookUnknown, BoundedTablesMissNoWordAndSaySoOnce) {
  TempDir dir;
  write_file(dir.file("d.TRI"), compiled(kList, true));
  const TrieFile file = loaded(compiled(kList, true));
  // Three words fit the first table, two the second (words of up to 15
  // bytes cost the same).
  const UnknownMemory tiny{.kept_bytes = 3 * 72, .recent_bytes = 2 * 72};
  const std::string text = "qa cat Qb qc\nqd qa QD qe qf qd qb teh qd";
  write_file(dir.file("t"), text);
  struct Case {
    const char* what;
    bool lines, suggest;
    std::string out;  // with the tiny tables; "" where it is that of the defaults
    std::string err;
  };
  const std::string t = dir.file("t");
  const Case cases[] = {
      // The second table holds qd, qe; qf empties it, so qd is new again;
      // it holds qf, qd, and teh empties it: the last qd is new again.
      {"each once while it is remembered", false, false, "qa\nQb\nqc\nqd\nqe\nqf\nqd\nteh\nqd\n",
       "trielook: 3 distinct unknown words fill the 216 bytes kept to print each once; from "
       "here on a new one may be printed more than once\n"},
      {"with --suggest", false, true,
       // cat sounds like qd.
       "qa: can, cat\nQb:\nqc:\nqd: end, cat\nqe: the\nqf:\nqd: end, cat\nteh: the\nqd: end, "
       "cat\n",
       "trielook: 3 distinct unknown words fill the 216 bytes kept to print each once; from "
       "here on a new one may be printed more than once\n"},
      {"--lines prints every occurrence anyway", true, false, "", ""},
      {"--lines --suggest searches again what it cannot keep", true, true, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LookArguments args;
    args.command = LookCommand::kUnknown;
    args.lines = c.lines;
    args.suggest = c.suggest;
    Console out(-1);
    Console err(-1);
    EXPECT_EQ(run_unknown(file, args, {t}, out, err, -1, nullptr, nullptr, tiny), 1);
    Console wide_out(-1);
    Console wide_err(-1);
    EXPECT_EQ(run_unknown(file, args, {t}, wide_out, wide_err, -1), 1);
    EXPECT_EQ(wide_err.captured(), "");
    EXPECT_EQ(out.captured(), c.out.empty() ? wide_out.captured() : c.out);
    EXPECT_EQ(err.captured(), c.err);
  }
  // The defaults: the distinct words, each once.
  LookArguments args;
  args.command = LookCommand::kUnknown;
  Console out(-1);
  Console err(-1);
  EXPECT_EQ(run_unknown(file, args, {t}, out, err, -1), 1);
  EXPECT_EQ(out.captured(), "qa\nQb\nqc\nqd\nqe\nqf\nteh\n");
}

// The scan itself: numbers only for the words of the first table, a word
// too long for either table a first occurrence each time, and no word
// missed.
TEST(LookUnknown, ScanNumbersTheWordsItKeeps) {
  const TrieFile file = loaded(compiled(kList, true));
  struct Seen : UnknownWordSink {
    void unknown(const UnknownWord& u) override {
      items.push_back(std::string(u.word.substr(0, 4)) + ":" +
                      (u.number == kUncounted ? "-" : std::to_string(u.number)) +
                      (u.first ? "*" : ""));
    }
    void table_full(std::size_t kept) override { full.push_back(kept); }
    std::vector<std::string> items;
    std::vector<std::size_t> full;
  } seen;
  UnknownWordScan scan(file, seen, UnknownMemory{.kept_bytes = 1000, .recent_bytes = 1000});
  const std::string huge(2000, 'z');
  TextSplitter splitter;
  splitter.feed("Cat xy " + huge + " XY " + huge + " abcdefghijklmnopqrstuvwxyz ", scan);
  // wa, wb, ... wt.
  const auto w = [](int k) { return std::string{'w', static_cast<char>('a' + k)}; };
  for (int k = 0; k < 20; ++k) splitter.feed(w(k) + " ", scan);
  splitter.feed("xy wa wt", scan);
  splitter.finish(scan);
  EXPECT_TRUE(scan.any_unknown());
  // xy and the alphabet (72 + 115 bytes) and wa to wk (72 each) fit 1000.
  ASSERT_EQ(seen.full, std::vector<std::size_t>{13});
  EXPECT_EQ(scan.numbered(), 13u);
  std::vector<std::string> expected = {"xy:0*", "zzzz:-*", "XY:0", "zzzz:-*", "abcd:1*"};
  for (int k = 0; k < 20; ++k) {
    expected.push_back(w(k) + ":" + (k < 11 ? std::to_string(k + 2) : "-") + "*");
  }
  expected.insert(expected.end(), {"xy:0", "wa:2", "wt:-"});
  EXPECT_EQ(seen.items, expected);
}

// The suggestions tried against every stored word: "word:cost" items.
std::vector<std::string> reference_suggestions(const EditCosts& costs,
                                               const std::set<std::string>& stored,
                                               const std::string& word, std::size_t max) {
  std::vector<std::string> items;
  for (const auto& [cost, s] : testing::brute_force_suggestions(costs, stored, word, max)) {
    items.push_back(s + ":" + std::to_string(cost));
  }
  return items;
}

std::vector<std::string> suggestions(Suggester& s, const std::string& word, std::size_t max) {
  std::vector<std::string> items;
  for (const Suggestion& g : s.suggest(word, max)) {
    items.push_back(g.word + ":" + std::to_string(g.cost));
  }
  return items;
}

std::vector<std::string> words_of(Suggester& s, const std::string& word, std::size_t max) {
  std::vector<std::string> items;
  for (const Suggestion& g : s.suggest(word, max)) items.push_back(g.word);
  return items;
}

// `utf8` in the code page `page`.
std::string in_page(const std::string& utf8, const std::string& page) {
  std::string error;
  std::optional<Converter> c = Converter::open(page, Converter::Direction::kFromUtf8, error);
  EXPECT_TRUE(c.has_value()) << error;
  std::string out;
  if (c) {
    EXPECT_FALSE(c->convert(utf8, out).has_value()) << utf8;
  }
  return out;
}

TEST(LookSuggest, TheLikeliestWordComesFirst) {
  // Words near "teh", "cot" and the others at one whole edit or less.
  const char list[] =
      "eh\nmeh\ntea\ntech\nted\ntee\ntel\nten\nthe\ncat\ncoat\ncut\ndot\nact\nabc\n"
      "letter\nlatter\nlitter\nseparate\nsepulchre\nreceive\nrecede\ndon't\ndone\n"
      "cell\ndell\neat\nrants\n";
  for (bool optimize : {false, true}) {
    SCOPED_TRACE(optimize ? "with -o" : "without -o");
    const std::string bytes = compiled(list, optimize);
    const TrieFile file = loaded(bytes);
    Suggester s(file);
    struct Case {
      const char* what;
      std::string word;
      std::string first;
    };
    const Case cases[] = {
        {"two letters exchanged, before the words one replacement away", "teh", "the"},
        {"exchanged at the start, capitals folded", "HTE", "the"},
        {"a doubled letter typed once", "leter", "letter"},
        {"a vowel for a vowel", "seperate", "separate"},
        {"a vowel left out", "recive", "receive"},
        {"an apostrophe left out", "dont", "don't"},
        {"a neighbouring key", "cpt", "cat"},
        // s for c costs less than s for its neighbour d.
        {"a letter for one of the same sound", "sell", "cell"},
        // eat is one neighbouring key away, rants two letters left out:
        // as dear once eat pays for its other first letter.
        {"another first letter costs a little more", "rat", "rants"},
    };
    for (const Case& c : cases) {
      const std::vector<std::string> got = words_of(s, c.word, 8);
      ASSERT_FALSE(got.empty()) << c.what;
      EXPECT_EQ(got[0], c.first) << c.what;
    }
    EXPECT_TRUE(words_of(s, "zzzzzz", 8).empty());
    EXPECT_TRUE(words_of(s, std::string(200, 'c'), 8).empty());
    // --max cuts the same order.
    const std::vector<std::string> all = words_of(s, "teh", 100);
    EXPECT_EQ(words_of(s, "teh", 3), std::vector<std::string>(all.begin(), all.begin() + 3));
  }
}

TEST(LookSuggest, TiesGoToTheSameFirstLetterThenTheNearerLengthThenTheShorter) {
  // From "bqt", bat, but and dat are one replacement away (q is neither
  // a vowel nor next to a, u or d); the order among words of one cost is
  // fixed by the rules alone.
  const char list[] = "dat\nbat\nbut\nbats\nbt\nabt\n";
  const std::string bytes = compiled(list, true);
  const TrieFile file = loaded(bytes);
  Suggester s(file);
  const std::vector<std::string> got = suggestions(s, "bqt", 10);
  EXPECT_EQ(got, reference_suggestions(EditCosts(), testing::trie_words(bytes), "bqt", 10));
  // bat and but come in byte order, both before dat (another first
  // letter), and the same on every call.
  const std::vector<std::string> w = words_of(s, "bqt", 10);
  const auto at = [&](const std::string& x) {
    return std::find(w.begin(), w.end(), x) - w.begin();
  };
  EXPECT_LT(at("bat"), at("but"));
  EXPECT_LT(at("but"), at("dat"));
  for (int round = 0; round < 3; ++round) EXPECT_EQ(words_of(s, "bqt", 10), w);
}

TEST(LookSuggest, ADearBestWidensTheSearchToThreeEditsLaterForALongWord) {
  // Each word has a near one at one whole edit and another first letter
  // (cost 11) and a far one three edits away; the far one is
  // offered only when the search widens: above a cost of 10 for a word of
  // fewer than 10 letters, of 14 for a longer one.
  struct Case {
    std::string word, near, far;
    bool widens;
  };
  const Case cases[] = {
      {"bfghjklmn", "xfghjklmn", "bfghjkxxx", true},
      {"bfghjklmnp", "xfghjklmnp", "bfghjklxxx", false},
      {"bfghjklmnpr", "xfghjklmnpr", "bfghjklmxxx", false},
      {"bfghj", "xfghj", "bfxxx", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    const std::string list = c.near + "\n" + c.far + "\n";
    const std::string bytes = compiled(list.c_str(), true);
    const TrieFile file = loaded(bytes);
    Suggester s(file);
    const std::vector<std::string> got = suggestions(s, c.word, 8);
    EXPECT_EQ(got, reference_suggestions(EditCosts(), testing::trie_words(bytes), c.word, 8));
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0], c.near + ":11");
    EXPECT_EQ(got.size(), c.widens ? 2u : 1u);
  }
}

TEST(LookSuggest, LettersSharingABaseLetterComeFromTheCodePage) {
  struct Case {
    const char* page;
    const char* list;  // UTF-8
    const char* typed;
    const char* first;
  };
  const Case cases[] = {
      // Accent-only candidates before a word one letter away.
      {"CP850", "café\ncafe's\ncage\ncafes\n", "cafe", "café"},
      {"CP850", "élève\nelves\nlever\n", "eleve", "élève"},
      // Three umlauts left out.
      {"CP850", "Frühstücksbrötchen\nFrühstücksbrot\nFrühstücks\n", "fruhstucksbrotchen",
       "frühstücksbrötchen"},
      {"CP850", "überläßt\nüberlastet\nüberläuft\n", "uberlaßt", "überläßt"},
      // Every letter of żółw differs from zolw: ł has no decomposition.
      {"CP852", "żółw\nżółwia\nzołza\nzole\n", "zolw", "żółw"},
      {"CP866", "йод\nиод\nмой\n", "иод", "иод"},
      {"CP866", "мой\nмои\nмор\n", "мои", "мои"},
      {"CP866", "ёлка\nелька\nелка-палка\n", "елка", "ёлка"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.page) + " " + c.typed);
    const std::string bytes = compiled(in_page(c.list, c.page), true);
    const TrieFile file = loaded(bytes);
    Suggester s(file, EditCosts::for_code_page(c.page, Keyboard::kQwerty));
    const std::string typed = in_page(c.typed, c.page);
    const std::vector<std::string> got = words_of(s, typed, 8);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0], in_page(c.first, c.page));
    EXPECT_EQ(suggestions(s, typed, 8),
              reference_suggestions(EditCosts::for_code_page(c.page, Keyboard::kQwerty),
                                    testing::trie_words(bytes), typed, 8));
  }
}

TEST(LookSuggest, SpellingsThatDifferInAccentsOnlyComeInTheOrderTheListMakesLikelier) {
  struct Case {
    const char* what;
    const char* list;  // UTF-8
    const char* typed;
    std::vector<std::string> order;  // the first suggestions
  };
  const Case cases[] = {
      {"a final é the list has often comes before the cheaper e",
       "décime\ndécimé\nanimé\nlimé\nrimé\n",
       "decime",
       {"décimé", "décime"}},
      {"a final e the list has often keeps its place",
       "décime\ndécimé\nanime\nlime\nrime\n",
       "decime",
       {"décime", "décimé"}},
      {"at one cost: è where the list has it, before the é of byte order",
       "abcé\nabcè\nxcè\nycè\n",
       "abce",
       {"abcè", "abcé"}},
  };
  const EditCosts cp850 = EditCosts::for_code_page("CP850", Keyboard::kQwerty);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string bytes = compiled(in_page(c.list, "CP850"), true);
    const TrieFile file = loaded(bytes);
    Suggester s(file, cp850);
    const std::string typed = in_page(c.typed, "CP850");
    std::vector<std::string> got = words_of(s, typed, 8);
    ASSERT_GE(got.size(), c.order.size());
    got.resize(c.order.size());
    std::vector<std::string> want;
    for (const std::string& w : c.order) want.push_back(in_page(w, "CP850"));
    EXPECT_EQ(got, want);
    EXPECT_EQ(suggestions(s, typed, 8),
              reference_suggestions(cp850, testing::trie_words(bytes), typed, 8));
  }
}

TEST(LookSuggest, ADiacriticOnlyMatchIsFoundHoweverManyAreMissing) {
  // Twelve accented letters, all typed plain: far beyond two edits.
  const std::string accented = "éàèùâêîôûëïü";
  const std::string list = accented + "\n" + accented + "s\nzzzz\n";
  const std::string bytes = compiled(in_page(list, "CP850"), true);
  const TrieFile file = loaded(bytes);
  Suggester s(file, EditCosts::for_code_page("CP850", Keyboard::kQwerty));
  EXPECT_EQ(words_of(s, "eaeuaeioueiu", 8).at(0), in_page(accented, "CP850"));
}

TEST(LookSuggest, TheLongestWordsKeepTheirWholeCosts) {
  // Every letter of the longest word accented and typed plain, and slips
  // besides: costs far above any two or three edits, counted in full.
  const EditCosts cp850 = EditCosts::for_code_page("CP850", Keyboard::kQwerty);
  const std::string longest(kMaxWordLength, '\x82');                           // é
  const std::string list = longest + "\n" + longest.substr(2) + "\x8a\x8a\n";  // è
  const std::string bytes = compiled(list, true);
  const TrieFile file = loaded(bytes);
  const std::set<std::string> stored = testing::trie_words(bytes);
  Suggester s(file, cp850);
  for (const std::string& word :
       {std::string(kMaxWordLength, 'e'), std::string(kMaxWordLength + 1, 'e'),
        std::string(kMaxWordLength - 1, 'e') + "a"}) {
    const std::vector<std::string> found = suggestions(s, word, 8);
    EXPECT_EQ(found, reference_suggestions(cp850, stored, word, 8)) << word.size();
    ASSERT_FALSE(found.empty());
  }
  EXPECT_EQ(suggestions(s, std::string(kMaxWordLength + 1, 'e'), 1),
            std::vector<std::string>{longest + ":" + std::to_string(kMaxWordLength + 3)});
}

TEST(LookSuggest, TheKeyboardDecidesWhichKeysAreNeighbours) {
  struct Case {
    Keyboard keyboard;
    const char* list;
    const char* typed;
    const char* first;
  };
  const Case cases[] = {
      // z stands next to x on qwerty, next to t and u on qwertz.
      {Keyboard::kQwerty, "tu\ntx\n", "tz", "tx"},
      {Keyboard::kQwertz, "tu\ntx\n", "tz", "tu"},
      // m ends the middle row, next to l, on azerty; on qwerty p is above l.
      {Keyboard::kQwerty, "ap\nam\nax\n", "al", "ap"},
      {Keyboard::kAzerty, "ax\nam\nap\n", "al", "am"},
  };
  for (const Case& c : cases) {
    const std::string bytes = compiled(c.list, true);
    const TrieFile file = loaded(bytes);
    Suggester s(file, EditCosts(c.keyboard));
    EXPECT_EQ(words_of(s, c.typed, 8).at(0), c.first) << c.typed;
  }
  EXPECT_TRUE(keyboard_named("qwertz") == Keyboard::kQwertz);
  EXPECT_FALSE(keyboard_named("dvorak").has_value());
}

TEST(SoundKeys, SpellingsOfOneSoundShareTheirKey) {
  struct Case {
    const char* word;
    const char* key;  // nullptr: none
  };
  const Case cases[] = {
      // A silent first letter; x first as s.
      {"knight", "NT"},
      {"gnome", "NM"},
      {"pneumonia", "NMN"},
      {"write", "RT"},
      {"psalm", "SLM"},
      {"whale", "WL"},
      {"xylophone", "SLFN"},
      // c, k, q, ch, sh; soft and hard c and g; sch.
      {"cache", "KX"},
      {"cashe", "KX"},
      {"city", "ST"},
      {"quick", "K"},
      {"school", "SKL"},
      {"ghost", "KST"},
      {"dodge", "TJ"},
      {"gym", "JM"},
      // gh, ph, th, ti, x; b after m at the end; w after a vowel.
      {"night", "NT"},
      {"nite", "NT"},
      {"laugh", "L"},
      {"tougher", "TFR"},
      {"phone", "FN"},
      {"fone", "FN"},
      {"thumb", "TM"},
      {"nation", "NXN"},
      {"exhorts", "AKSRTS"},
      {"igzorts", "AKSRTS"},
      {"nawshus", "NXS"},
      {"nauseous", "NS"},
      // Capitals folded, apostrophes and hyphens left out; runs as one.
      {"Don't", "TNT"},
      {"co-op", "KP"},
      {"letter", "LTR"},
      {"aaa", "A"},
      // Nothing but A-Z, a-z, ' and - has a key.
      {"caf\x82", nullptr},
      {"r2d2", nullptr},
      {"", nullptr},
      {"'-", nullptr},
  };
  std::string key = "stale";
  for (const Case& c : cases) {
    EXPECT_EQ(sound_key(c.word, key), c.key != nullptr) << c.word;
    EXPECT_EQ(key, c.key != nullptr ? c.key : "") << c.word;
  }
  EXPECT_FALSE(sound_key(std::string(300, 'a'), key));
}

// Sorted words fed to a KeyPath as a walk of their trie feeds them, each
// going on from the bytes it shares with the word before (a branch left
// where step() says no word has a key), against sound_key() word by word.
void expect_walked_keys_match(std::vector<std::string> words, const std::string& what) {
  std::sort(words.begin(), words.end());
  KeyPath path;
  std::string before;
  std::size_t stepped = 0;  // the bytes of `before` the path holds
  std::string key;
  std::size_t keyed = 0;
  for (const std::string& w : words) {
    std::size_t shared = 0;
    while (shared < std::min(stepped, w.size()) && w[shared] == before[shared]) ++shared;
    stepped = shared;
    while (stepped < w.size() && path.step(stepped, w[stepped])) ++stepped;
    const std::string walked = stepped == w.size() ? std::string(path.key(w.size())) : "";
    const bool has = sound_key(w, key);
    ASSERT_EQ(walked, key) << what << ": " << w;
    keyed += has ? 1 : 0;
    before = w;
  }
  // Not every word is left without a key.
  EXPECT_GT(keyed, words.size() / 4) << what;
}

TEST(SoundKeys, KeysMadeAlongATrieWalkAreThoseOfEachWord) {
  // Words of the letters the rules look at, of one to a dozen bytes: many
  // share their prefixes, and each rule meets each place, the first ones
  // and the last ones.
  std::mt19937 rng(2121);
  const std::string alphabet = "abcdeghijkmnopqrstuwxyHCSWX'-";
  std::vector<std::string> words;
  for (int k = 0; k < 40000; ++k) {
    std::string w(1 + rng() % 12, 'a');
    for (char& c : w) c = alphabet[rng() % alphabet.size()];
    // Now and then a byte no key has, first, inside or last.
    if (k % 50 == 0) w[rng() % w.size()] = k % 100 == 0 ? '\x82' : '2';
    words.push_back(w);
  }
  for (const char* w : {"wh", "w", "x", "xh", "kn", "gh", "ght", "dge", "'", "a'"}) {
    words.emplace_back(w);
  }
  words.push_back(std::string(255, 'b') + "x");  // one byte too long to have a key
  words.push_back(std::string(255, 'b'));
  expect_walked_keys_match(words, "random words");
  // The lists of the system, when there are: real words, with and without
  // letters beyond ASCII.
  for (const char* list : {"/usr/share/dict/american-english", "/usr/share/dict/british-english",
                           "/usr/share/dict/french"}) {
    std::ifstream in(list);
    std::vector<std::string> real;
    for (std::string line; std::getline(in, line);) real.push_back(line);
    if (!real.empty()) expect_walked_keys_match(real, list);
  }
}

TEST(SoundKeys, TheIndexGivesTheWordsOfAKeyInTheOrderAdded) {
  SoundIndex index;
  EXPECT_FALSE(index.ready());
  std::string key;
  for (const char* w : {"cat", "kit", "dog", "caf\x82", "Kate", "co-ed", "cast"}) {
    sound_key(w, key);
    index.add(w, key);
  }
  index.finish();
  EXPECT_TRUE(index.ready());
  const auto words = [&](std::string_view key) {
    std::vector<std::string> found;
    index.each_word(key, [&](std::string_view w) { found.emplace_back(w); });
    return found;
  };
  EXPECT_EQ(words("KT"), (std::vector<std::string>{"cat", "kit", "Kate", "co-ed"}));
  EXPECT_EQ(words("TK"), std::vector<std::string>{"dog"});
  EXPECT_TRUE(words("KST").size() == 1 && words("K").empty() && words("").empty());
  // Many words over many slots: each key gives its words, and only them.
  std::mt19937 rng(77);
  SoundIndex many;
  std::map<std::string, std::vector<std::string>> by_key;
  for (int k = 0; k < 5000; ++k) {
    std::string w(2 + rng() % 5, 'a');
    for (char& c : w) c = "bdfklmnrst"[rng() % 10];
    if (sound_key(w, key)) by_key[key].push_back(w);
    many.add(w, key);
  }
  many.finish();
  for (const auto& [k, expected] : by_key) {
    std::vector<std::string> found;
    many.each_word(k, [&](std::string_view x) { found.emplace_back(x); });
    ASSERT_EQ(found, expected) << k;
  }
  SoundIndex empty;
  empty.finish();
  std::size_t calls = 0;
  empty.each_word("KT", [&](std::string_view) { ++calls; });
  EXPECT_EQ(calls, 0u);
}

TEST(LookSuggest, WordsThatSoundAlikeComeHoweverFarTheirSpelling) {
  const std::string list =
      "knowledge\nknown\nnoble\nkindergarten\nkindergartens\ngarden\nphotograph\n"
      "abrupt\nabruptly\n";
  const std::string bytes = compiled(list, true);
  const TrieFile file = loaded(bytes);
  const std::set<std::string> stored = testing::trie_words(bytes);
  Suggester s(file);
  struct Case {
    const char* what;
    const char* word;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"the same key, four letters longer", "nolij", {"noble", "knowledge"}},
      {"the same key, more than three edits", "fotograf", {"photograph"}},
      {"the key with a class too many, three letters shorter", "kinderrgahrtsen", {"kindergarten"}},
      // abrupt (a letter too many, less the discount) costs what abruptly
      // (a letter left out) does: the fewer edits first.
      {"at one cost the fewer edits first", "abrupty", {"abruptly", "abrupt"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(words_of(s, c.word, 8), c.expected) << c.what;
    EXPECT_EQ(suggestions(s, c.word, 8), reference_suggestions(EditCosts(), stored, c.word, 8))
        << c.what;
  }
  // The discount is taken off the cost on the whole table.
  EXPECT_EQ(suggestions(s, "abrupty", 8), (std::vector<std::string>{"abruptly:4", "abrupt:4"}));
  // The sound rules are English ones: a code page with accented letters
  // leaves them out.
  Suggester accented(file, EditCosts::for_code_page("CP850", Keyboard::kQwerty));
  EXPECT_TRUE(words_of(accented, "fotograf", 8).empty());
  EXPECT_EQ(suggestions(accented, "abrupty", 8),
            (std::vector<std::string>{"abruptly:4", "abrupt:6"}));
}

TEST(LookSuggest, CommandPrintsOkOrTheSuggestions) {
  TempDir dir;
  write_file(dir.file("d.TRI"), compiled(kList, true));
  const Outcome o = trielook(dir, {"--suggest", "@d.TRI", "Cat", "teh", "qqqq", "don't"});
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.out, "Cat: ok\nteh: the\nqqqq:\ndon't: ok\n");
  const Outcome piped = trielook(dir, {"--suggest", "--max=2", "@d.TRI"}, "cta\r\n\ndog\ncats");
  EXPECT_EQ(piped.code, 1);
  EXPECT_EQ(piped.out, "cta: cat, cats\ndog: ok\ncats: ok\n");
  EXPECT_EQ(trielook(dir, {"--suggest", "@d.TRI", "dog", "CAN"}).code, 0);
  // An empty word is skipped, as an empty line is.
  const Outcome empty = trielook(dir, {"--suggest", "@d.TRI", "", "dog", ""});
  EXPECT_EQ(empty.code, 0);
  EXPECT_EQ(empty.out, "dog: ok\n");
  // --keyboard goes with --suggest (or -a) only.
  EXPECT_EQ(trielook(dir, {"--suggest", "--keyboard=azerty", "@d.TRI", "cta"}).out,
            "cta: cat, cats, can\n");
  EXPECT_EQ(trielook(dir, {"--keyboard=azerty", "@d.TRI", "cat"}).code, 2);
  EXPECT_EQ(trielook(dir, {"--suggest", "--keyboard=dvorak", "@d.TRI", "cat"}).code, 2);
  // A line too long to be near any stored word goes out as it comes, with
  // no suggestion; the next line is answered as usual.
  const std::string endless(300000, 'c');
  const Outcome long_line = trielook(dir, {"--suggest", "@d.TRI"}, endless + "\r\ncta\n");
  EXPECT_EQ(long_line.code, 1);
  EXPECT_TRUE(long_line.out == endless + ":\ncta: cat, cats, can\n") << long_line.out.size();
}

// Random lists over a small alphabet (so that many words are near each
// other), with and without -o, against the reference that tries every
// stored word; and WordLookup against contains_word on the same words.
TEST(LookSuggest, RandomListsAgreeWithTryingEveryStoredWord) {
  std::mt19937 rng(1313);
  // Vowels, neighbouring keys, a mark and a byte that shares its base
  // letter with e in CP850 (whose accents leave sound-alikes out); then
  // letters of few sounds (sound_keys.h) in longer words, so that many
  // share their keys or come one class apart.
  const EditCosts cp850 = EditCosts::for_code_page("CP850", Keyboard::kQwerty);
  const std::pair<std::string, EditCosts> alphabets[] = {{"abdse'\x82", cp850},
                                                         {"ckqsxzpfhgaeo", EditCosts()}};
  for (const auto& [alphabet, costs] : alphabets) {
    const std::size_t longest_stored = alphabet.size() < 8 ? 7 : 11;
    const auto random_word = [&](std::size_t shortest, std::size_t longest) {
      std::string w(shortest + rng() % (longest - shortest + 1), 'a');
      for (char& c : w) c = alphabet[rng() % alphabet.size()];
      return w;
    };
    for (int round = 0; round < 40; ++round) {
      std::string list;
      const int words = 1 + static_cast<int>(rng() % 60);
      for (int k = 0; k < words; ++k) list += random_word(2, longest_stored) + "\n";
      for (bool optimize : {false, true}) {
        const std::string bytes = compiled(list, optimize);
        const TrieFile file = loaded(bytes);
        const std::set<std::string> stored = testing::trie_words(bytes);
        Suggester s(file, costs);
        const WordLookup lookup(file);
        for (int q = 0; q < 30; ++q) {
          std::string word = random_word(0, longest_stored + 2);
          if (q % 3 == 0) word[0] = static_cast<char>(word.empty() ? 'A' : 'B');
          const std::size_t max = std::vector<std::size_t>{1, 3, 8, 1000}[q % 4];
          ASSERT_EQ(suggestions(s, word, max), reference_suggestions(costs, stored, word, max))
              << "list:\n"
              << list << "word: " << word << " max " << max;
          ASSERT_EQ(lookup.contains(word), contains_word(file, word)) << word;
        }
        for (const std::string& w : stored) ASSERT_TRUE(lookup.contains(w)) << w;
      }
    }
  }
}

}  // namespace
}  // namespace triemill::look
