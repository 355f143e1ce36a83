// Looking words up in, listing, comparing and drawing checked trie files.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "../e2e/reading_rules.h"
#include "common/console.h"
#include "format/word_reader.h"
#include "in_process.h"
#include "look/dot_export.h"
#include "look/lookup.h"
#include "look/trie_file.h"
#include "look/word_check.h"
#include "look/word_walk.h"
#include "test_files.h"

namespace triemill::look {
namespace {

using testing::bytes;
using testing::kBatCatShared;

// cat, car, cot without compression: c; a (alternative o at 3); t (word,
// alternative r at 5); o; t; r.
const std::string kCatCarCot = bytes({0x63, 0, 0, 0, 0x61, 0,    3, 0, 0x74, 0x30, 5, 0,
                                      0x6f, 0, 0, 0, 0x74, 0x30, 0, 0, 0x72, 0x30, 0, 0});
// bat, cat with -o: the a-t below c is a jump to the one below b.
// bat, bats, cat, rat with -o: b a t s, c a t, r over a jump to the a-t
// below c.
const std::string kBatBatsCatRat =
    bytes({0x62, 0,    4, 0, 0x61, 0,    0,    0, 0x74, 0x10, 0, 0, 0x73, 0x30, 0,    0, 0x63, 0, 7,
           0,    0x61, 0, 0, 0,    0x74, 0x30, 0, 0,    0x72, 0, 0, 0,    0,    0x20, 5, 0});

// Calls `test` with every file that changing one byte of `base` makes and
// the check accepts, and the change as text.
void for_each_accepted_change(
    const std::string& base, const std::function<void(const TrieFile&, const std::string&)>& test) {
  for (std::size_t at = 0; at < base.size(); ++at) {
    for (int value = 0; value < 256; ++value) {
      std::string changed = base;
      changed[at] = static_cast<char>(value);
      TrieFile t;
      if (!decode_trie_file(changed, t)) test(t, std::to_string(at) + " " + std::to_string(value));
    }
  }
}

TrieFile load(const std::string& file) {
  TrieFile t;
  const Status s = decode_trie_file(file, t);
  EXPECT_FALSE(s) << s->message;
  return t;
}

TEST(LookLookup, SpellsWordsAsTheEditorDoes) {
  const TrieFile plain = load(kCatCarCot);
  const TrieFile shared = load(kBatCatShared);
  // A file with a one-letter word, a word of high bytes and a prefix that
  // is a word of its own: a (word), b; b (word) over c3 a9 (word).
  const TrieFile odd =
      load(bytes({0x61, 0x30, 1, 0, 0x62, 0x10, 0, 0, 0xc3, 0x00, 0, 0, 0xa9, 0x30, 0, 0}));
  struct Case {
    const TrieFile* file;
    std::string word;
    bool stored;
  };
  const Case cases[] = {
      {&plain, "cat", true},     {&plain, "car", true},  {&plain, "cot", true},
      {&plain, "CaT", true},     {&plain, "ca", false},  {&plain, "cats", false},
      {&plain, "cut", false},    {&plain, "c", false},   {&plain, "", false},
      {&plain, "t", false},      {&plain, "co", false},  {&shared, "bat", true},
      {&shared, "cat", true},    {&shared, "CAT", true}, {&shared, "ca", false},
      {&shared, "cab", false},   {&shared, "at", false}, {&odd, "a", true},
      {&odd, "A", true},         {&odd, "b", true},      {&odd, "b\xc3\xa9", true},
      {&odd, "B\xc3\xa9", true}, {&odd, "b\xc3", false}, {&odd, "b\xc3\x89", false},
  };
  for (const Case& c : cases) EXPECT_EQ(contains_word(*c.file, c.word), c.stored) << c.word;
}

TEST(LookWordWalk, ListsWordsInChainOrderOrSorted) {
  using Words = std::vector<std::string>;
  EXPECT_EQ(file_words(load(kCatCarCot), false), (Words{"cat", "car", "cot"}));
  EXPECT_EQ(file_words(load(kCatCarCot), true), (Words{"car", "cat", "cot"}));
  EXPECT_EQ(file_words(load(kBatCatShared), false), (Words{"bat", "cat"}));
  // A word ending above another comes before it; sorting is by unsigned
  // bytes, so 0xc3 comes after 'z'.
  const TrieFile t = load(bytes(
      {0x7a, 0x00, 3, 0, 0x7a, 0x10, 0, 0, 0x7a, 0x30, 0, 0, 0xc3, 0, 0, 0, 0x7a, 0x30, 0, 0}));
  EXPECT_EQ(file_words(t, false), (Words{"zz", "zzz", "\xc3z"}));
  EXPECT_EQ(file_words(t, true), (Words{"zz", "zzz", "\xc3z"}));
}

TEST(LookWordWalk, EveryAcceptedOneByteChangeListsWhatLookupFinds) {
  // bat, cat, rat, bats with -o: b a t s, c a t, r over a jump to the a-t
  // below c.
  const std::string& base = kBatBatsCatRat;
  ASSERT_EQ(file_words(load(base), false), (std::vector<std::string>{"bat", "bats", "cat", "rat"}));
  int accepted = 0;
  for (std::size_t at = 0; at < base.size(); ++at) {
    for (int value = 0; value < 256; ++value) {
      std::string changed = base;
      changed[at] = static_cast<char>(value);
      TrieFile t;
      if (decode_trie_file(changed, t)) continue;
      ++accepted;
      const std::vector<std::string> words = file_words(t, false);
      EXPECT_EQ(words.size(), t.shape.words) << at << " " << value;
      std::vector<std::string> sorted = file_words(t, true);
      EXPECT_TRUE(std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end())
          << at << " " << value;
      for (const std::string& w : words) {
        EXPECT_TRUE(contains_word(t, w)) << at << " " << value << " " << w;
        EXPECT_FALSE(contains_word(t, w + "\n")) << at << " " << value;
      }
    }
  }
  // Letters and flags of words may change into others; most changes of
  // links are refused.
  EXPECT_GT(accepted, 1000);
}

TEST(LookWordWalk, TheSortedWalkGivesTheChainOrderSorted) {
  // Every accepted one-byte change of bat, cats, rat, bats: letters change
  // and chains come out of order.
  const std::string& base = kBatBatsCatRat;
  int unsorted = 0;
  for (std::size_t at = 0; at < base.size(); ++at) {
    for (int value = 0; value < 256; ++value) {
      std::string changed = base;
      changed[at] = static_cast<char>(value);
      TrieFile t;
      if (decode_trie_file(changed, t)) continue;
      std::vector<std::string> words = file_words(t, false);
      if (!std::is_sorted(words.begin(), words.end())) ++unsorted;
      std::sort(words.begin(), words.end());
      ASSERT_EQ(file_words(t, true), words) << at << " " << value;
    }
  }
  EXPECT_GT(unsorted, 100);
}

TEST(LookWordCheck, AWordSetSortsAndDropsRepeatsAsItGrows) {
  // 3,000 words again and again, then a few more.
  WordSet set;
  std::vector<std::string> distinct;
  for (int k = 0; k < 3000; ++k) {
    std::string w = "w";
    w += std::to_string(k * 7919 % 3001);
    distinct.push_back(w);
  }
  // About 1,830 words a round: 2.2 million in all, repeats dropped at 1
  // and at 2 million.
  for (int round = 0; round < 1200; ++round) {
    for (int k = 0; k < 3000; k += 1 + round % 3) set.add(distinct[static_cast<std::size_t>(k)]);
  }
  set.add("\xff");
  set.add("a");
  set.add("w1");
  set.sort_unique();
  distinct.insert(distinct.end(), {"\xff", "a"});
  std::sort(distinct.begin(), distinct.end());
  ASSERT_EQ(set.size(), distinct.size());
  for (std::size_t k = 0; k < set.size(); ++k) ASSERT_EQ(set[k], distinct[k]) << k;
}

// The words of `set` after sort_unique(), as strings.
std::vector<std::string> sorted_words(WordSet& set) {
  set.sort_unique();
  std::vector<std::string> words;
  for (std::size_t k = 0; k < set.size(); ++k) words.emplace_back(set[k]);
  return words;
}

TEST(LookWordCheck, TheRadixSortOrdersByUnsignedBytesAndDropsEveryRepeat) {
  // Every word of up to five bytes over a, 0x80 and 0xff (363, each a
  // prefix of others), words that share 70 bytes and part at the 71st to
  // 76th, more than a small range of one word, and the empty word; each
  // given one to three times, shuffled.
  std::vector<std::string> words = {""};
  for (std::size_t from = 0, to = 1, length = 1; length <= 5; ++length) {
    for (std::size_t k = from; k < to; ++k) {
      for (const char c : {'a', '\x80', '\xff'}) words.push_back(words[k] + c);
    }
    from = to;
    to = words.size();
  }
  const std::string shared(70, 'q');
  for (int k = 0; k < 300; ++k) {
    std::string w = shared;
    for (int n = k; n > 0; n /= 7) w += static_cast<char>('\xf0' + n % 7);
    words.push_back(w);
  }
  const std::set<std::string> distinct(words.begin(), words.end());
  std::vector<std::string> given;
  for (std::size_t k = 0; k < words.size(); ++k) given.insert(given.end(), 1 + k % 3, words[k]);
  given.insert(given.end(), 100, "aa");
  std::shuffle(given.begin(), given.end(), std::mt19937(12345));
  WordSet set;
  for (const std::string& w : given) set.add(w);
  EXPECT_EQ(sorted_words(set), std::vector<std::string>(distinct.begin(), distinct.end()));

  // A set of one word many times, and the empty set.
  WordSet same;
  for (int k = 0; k < 1000; ++k) same.add("word");
  EXPECT_EQ(sorted_words(same), std::vector<std::string>{"word"});
  WordSet none;
  EXPECT_EQ(sorted_words(none), std::vector<std::string>{});
}

TEST(LookWordCheck, AListReadInPlaceGivesTheWordsItsCompileStores) {
  std::string long_line;
  for (int k = 0; k < 200; ++k) long_line += static_cast<char>('a' + k % 26);
  std::string high;
  for (int c = 0x80; c <= 0xff; ++c)
    high += std::string(1, static_cast<char>(c)) + "z\n" + static_cast<char>(c) + "\n";
  const std::string lists[] = {
      "",
      "\n\n\n",
      "a\nb\n",
      "cat\ncar\ncat\nCat\nCAT\nca\ncats\nc\n",
      "no final line feed\ncat",
      "one\r\ntwo\r\nthree\r\n",
      "c\ra\rt\r\n\r\r\nd\ro\r",
      "before\nthe end\x1a"
      "after\n",
      "\x1a"
      "cat\n",
      std::string("ab\0cd\nab\0\nabc\n\0x\n", 17),
      long_line + "\n" + long_line.substr(0, 77) + "\n" + long_line.substr(0, 76) + "\n" +
          long_line.substr(0, 78) + "\r\n" + long_line.substr(0, 154),
      std::string(76, 'r') + "\r" + "s\n" + std::string(77, 'r') + "\r\n",
      high + "ZZ\n\xc3\x89t\xc3\xa9\n",
  };
  for (const std::string& list : lists) {
    SCOPED_TRACE(::testing::PrintToString(list.substr(0, 40)));
    const std::set<std::string> expected = triemill::testing::words_by_reading_rules(list);
    WordSet set;
    set.add_list(list);
    EXPECT_EQ(sorted_words(set), std::vector<std::string>(expected.begin(), expected.end()));
  }
}

TEST(LookWordCheck, AListReadInPlaceDropsRepeatsAsItGrows) {
  // 2.5 million lines of 3,000 distinct words: repeats are dropped while
  // the list is read, once the offsets pass the list's size.
  std::string list;
  std::set<std::string> distinct;
  for (long k = 0; k < 2500000; ++k) {
    std::string w = "W";
    w += std::to_string(k * 7919 % 3000);
    list += w;
    list += '\n';
    w[0] = 'w';
    distinct.insert(w);
  }
  list += "zz";
  distinct.insert("zz");
  WordSet set;
  set.add_list(list);
  EXPECT_EQ(sorted_words(set), std::vector<std::string>(distinct.begin(), distinct.end()));
}

// What --check should find, worked out from sets of words: the list's
// words as compiling stores them against every word the file spells.
WordComparison reference_comparison(const TrieFile& t, const std::vector<std::string>& list,
                                    std::size_t shown) {
  const std::set<std::string> expected(list.begin(), list.end());
  const std::vector<std::string> spelled = file_words(t, false);
  const std::set<std::string> stored(spelled.begin(), spelled.end());
  WordComparison c;
  c.expected = expected.size();
  c.stored = stored.size();
  for (const std::string& w : expected) {
    if (stored.count(w) != 0) continue;
    if (c.missing_count++ < shown) c.missing.push_back(w);
  }
  for (const std::string& w : stored) {
    if (expected.count(w) != 0) continue;
    if (c.extra_count++ < shown) c.extra.push_back(w);
  }
  return c;
}

WordComparison tallied(const TrieFile& t, const std::vector<std::string>& list, std::size_t shown) {
  WordTally tally(t, shown);
  for (const std::string& w : list) tally.expected(w);
  return tally.finish();
}

void expect_same(const WordComparison& got, const WordComparison& want, const std::string& what) {
  EXPECT_EQ(got.expected, want.expected) << what;
  EXPECT_EQ(got.stored, want.stored) << what;
  EXPECT_EQ(got.missing_count, want.missing_count) << what;
  EXPECT_EQ(got.extra_count, want.extra_count) << what;
  EXPECT_EQ(got.missing, want.missing) << what;
  EXPECT_EQ(got.extra, want.extra) << what;
}

// A random list of short words over a few letters, capitals, bytes above
// 0x7f and one-letter lines among them, with repeats.
std::string random_list(std::mt19937& random, std::size_t lines) {
  static constexpr std::string_view kLetters = "abcAB\xc3\xa9z-";
  std::string text;
  for (std::size_t i = 0; i < lines; ++i) {
    const std::size_t length = 1 + random() % 7;
    for (std::size_t k = 0; k < length; ++k) text += kLetters[random() % kLetters.size()];
    text += random() % 4 == 0 ? "\r\n" : "\n";
  }
  return text;
}

// The trie file that compiling `words` with -o makes.
TrieFile compiled(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& w : words) text += w + "\n";
  const testing::InProcessResult r = testing::compile_in_process(text, true);
  EXPECT_FALSE(r.status) << r.status->message;
  return load(r.trie_file);
}

TEST(LookWordCheck, TheTallyCountsEveryDifferenceAndKeepsTheFirst) {
  const TrieFile t = compiled({"ant", "bee", "car", "cow", "cub", "zebra", "zoo"});
  const WordComparison c = tallied(t, {"cat", "car", "dog", "ant", "zebra", "cat"}, 2);
  EXPECT_EQ(c.expected, 5u);
  EXPECT_EQ(c.stored, 7u);
  EXPECT_EQ(c.missing_count, 2u);
  EXPECT_EQ(c.extra_count, 4u);
  EXPECT_EQ(c.missing, (std::vector<std::string>{"cat", "dog"}));
  EXPECT_EQ(c.extra, (std::vector<std::string>{"bee", "cow"}));
  EXPECT_FALSE(c.equal());

  const WordComparison same = tallied(compiled({"aa", "bb"}), {"bb", "aa", "aa"}, 10);
  EXPECT_TRUE(same.equal());
  EXPECT_EQ(same.expected, 2u);
  EXPECT_EQ(same.stored, 2u);

  const WordComparison other =
      tallied(compiled({"car", "cow", "ant", "bee"}), {"cat", "car", "dog", "ant"}, 10);
  EXPECT_FALSE(other.equal());
  EXPECT_EQ(other.expected, 4u);
  EXPECT_EQ(other.stored, 4u);
  EXPECT_EQ(other.missing, (std::vector<std::string>{"cat", "dog"}));
  EXPECT_EQ(other.extra, (std::vector<std::string>{"bee", "cow"}));
}

TEST(LookWordCheck, TheTallyFindsWhatTheSetsOfWordsGive) {
  std::mt19937 random(25);
  PassSettings plain;
  plain.max_unit_index = kMaxLargeUnitIndex;
  PassSettings optimized = plain;
  optimized.optimize = true;
  PassSettings tails = optimized;
  tails.share_tails = true;
  const PassSettings* settings[] = {&plain, &optimized, &tails};
  for (int round = 0; round < 60; ++round) {
    const std::string compiled = random_list(random, 1 + random() % 300);
    for (const PassSettings* how : settings) {
      const testing::InProcessResult r = testing::compile_in_process(compiled, *how);
      ASSERT_FALSE(r.status) << r.status->message;
      const TrieFile t = load(r.trie_file);
      // The list itself, shuffled, another list, and the two together.
      std::vector<std::string> same = stored_words(compiled);
      std::shuffle(same.begin(), same.end(), random);
      std::vector<std::string> other = stored_words(random_list(random, random() % 200));
      std::vector<std::string> both = same;
      both.insert(both.end(), other.begin(), other.end());
      for (const std::vector<std::string>* list : {&same, &other, &both}) {
        for (std::size_t shown : {std::size_t{0}, std::size_t{3}, std::size_t{1000}}) {
          const std::string what = "round " + std::to_string(round) + " shown " +
                                   std::to_string(shown) + " list of " +
                                   std::to_string(list->size());
          expect_same(tallied(t, *list, shown), reference_comparison(t, *list, shown), what);
        }
      }
      EXPECT_TRUE(tallied(t, same, 10).equal());
    }
  }
}

TEST(LookWordCheck, RanksNumberTheStoredWordsInByteOrder) {
  // Every accepted one-byte change of bat, bats, cat, rat with -o: chains
  // out of order, words of other letters, shared chains.
  const std::vector<std::string> list = {"bat", "bats", "cat", "rat", "ba", "cats", "at", "rat"};
  for_each_accepted_change(kBatBatsCatRat, [&list](const TrieFile& t, const std::string& what) {
    const std::vector<std::string> sorted = file_words(t, true);
    StoredRanks ranks(t);
    const auto rank_of = [&sorted](const std::string& w) -> std::int64_t {
      const auto found = std::lower_bound(sorted.begin(), sorted.end(), w);
      return found != sorted.end() && *found == w ? found - sorted.begin() : -1;
    };
    ASSERT_EQ(ranks.size(), sorted.size()) << what;
    // Each word, and each again after a longer and a shorter one.
    for (std::size_t i = 0; i < sorted.size(); ++i) {
      EXPECT_EQ(ranks.rank(sorted[i]), static_cast<std::int64_t>(i)) << what;
      EXPECT_EQ(ranks.word_at(i), sorted[i]) << what;
      EXPECT_EQ(ranks.rank(sorted[i] + "s"), rank_of(sorted[i] + "s")) << what;
      EXPECT_EQ(ranks.rank(sorted[i]), static_cast<std::int64_t>(i)) << what;
      EXPECT_EQ(ranks.rank(sorted[i].substr(0, 1)), rank_of(sorted[i].substr(0, 1))) << what;
      EXPECT_EQ(ranks.rank(sorted[i] + "\xff"), rank_of(sorted[i] + "\xff")) << what;
    }
    expect_same(tallied(t, list, 2), reference_comparison(t, list, 2), what);
  });
}

TEST(LookDot, DrawsRecordsChainsAndJumps) {
  Console out(-1);
  write_dot(load(kBatCatShared), out);
  EXPECT_EQ(out.captured(),
            "digraph trie {\n"
            "  // solid: next level; blue: next alternative; dashed: jump\n"
            "  node [shape=box, fontname=\"monospace\"];\n"
            "  r0 [label=\"0: b\"];\n"
            "  r1 [label=\"1: a\"];\n"
            "  r2 [label=\"2: t\", peripheries=2];\n"
            "  r3 [label=\"3: c\"];\n"
            "  r4 [label=\"4: jump\", shape=ellipse, style=dashed];\n"
            "  r0 -> r1;\n"
            "  r0 -> r3 [color=blue, constraint=false];\n"
            "  r1 -> r2;\n"
            "  r3 -> r4;\n"
            "  r4 -> r1 [style=dashed, constraint=false];\n"
            "  { rank=same; r0; r3; }\n"
            "  { rank=same; r1; }\n"
            "  { rank=same; r2; }\n"
            "}\n");
}

TEST(LookDot, EscapesLetters) {
  // " then \ then 0xc3, one chain: each shown so that dot reads it.
  Console out(-1);
  write_dot(load(bytes({0x22, 0x30, 1, 0, 0x5c, 0x30, 2, 0, 0xc3, 0x30, 0, 0})), out);
  const std::string& dot = out.captured();
  EXPECT_NE(dot.find("r0 [label=\"0: \\\"\", peripheries=2];"), std::string::npos) << dot;
  EXPECT_NE(dot.find("r1 [label=\"1: \\\\\", peripheries=2];"), std::string::npos) << dot;
  EXPECT_NE(dot.find("r2 [label=\"2: 0xc3\", peripheries=2];"), std::string::npos) << dot;
}

}  // namespace
}  // namespace triemill::look
