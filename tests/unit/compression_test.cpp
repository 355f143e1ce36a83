// Sharing equal sub-tries: the chain comparison, the compression pass and
// its result in the trie file, and the unit listing that shows it.
#include "compress/compression.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "compress/compression_progress.h"
#include "compress/subtrie_compare.h"
#include "in_process.h"
#include "trie/unit_listing.h"
#include "trie_walker.h"
#include "unit_reference.h"

namespace triemill {
namespace {

using testing::build_units;
using testing::compile_in_process;
using testing::same_subtrie;

// The pass as a plain quadratic search over every earlier unit, comparing
// chains unit by unit: the reference that the indexed pass must match in
// every unit, count and printed byte.
CompressionCounts reference_compress(UnitStore& s, Console& out) {
  CompressionCounts counts;
  const std::int32_t n = s.count();
  const long long d = n > 10000 ? 100 : 1;
  const long long q = n / d;
  std::vector<bool> cut(static_cast<std::size_t>(n), false);
  const std::function<void(std::int32_t)> mark = [&](std::int32_t u) {
    if (u == 0) return;
    cut[static_cast<std::size_t>(u)] = true;
    mark(s[u].child);
    mark(s[u].alt);
  };
  for (std::int32_t i = 1; i < n; ++i) {
    const long long r = i / d;
    out << " Processing unit " << static_cast<long>(i) << " ("
        << static_cast<long>(r * r * 100 / (q * q)) << "%)\r";
    const Unit unit = s[i];
    if (unit.letter == 0 || unit.hash == 0 ||
        (unit.hash >= 0x01000000u && unit.hash <= 0x010000FFu)) {
      continue;
    }
    for (std::int32_t j = 0; j < i; ++j) {
      const Unit other = s[j];
      if (other.hash != unit.hash) continue;
      if (!same_subtrie(s, unit.child, other.child)) {
        ++counts.conflicts;
        continue;
      }
      if (!cut[static_cast<std::size_t>(i)] && cut[static_cast<std::size_t>(j)]) continue;
      ++counts.reduced;
      const Unit old = s[unit.child];
      Unit jump;
      jump.alt = other.child;
      s.set(unit.child, jump);
      mark(old.alt);
      mark(old.child);
      break;
    }
  }
  return counts;
}

std::string join(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& w : words) text += w + "\n";
  return text;
}

struct Compressed {
  UnitStore units;
  CompressionCounts counts;
  std::string output;
};

Compressed compress_words(const std::vector<std::string>& words) {
  Compressed c{build_units(join(words)), {}, {}};
  Console out(-1);
  EXPECT_FALSE(compress_trie(c.units, out, c.counts));
  c.output = out.captured();
  return c;
}

TEST(Compression, DocumentedLists) {
  struct Case {
    std::vector<std::string> words;
    long reduced;
    long conflicts;
    std::vector<std::pair<std::int32_t, std::int32_t>> jumps;  // unit -> chain it stands for
  };
  const Case cases[] = {
      {{"bat", "cat"}, 1, 0, {{4, 1}}},
      // The a below b has one one-letter suffix folded in: never a candidate.
      {{"at", "bat"}, 0, 0, {}},
      {{"xab", "yab", "zab"}, 2, 0, {{4, 1}, {7, 1}}},
      // p and q hash alike, but their chains a, b and c, b differ.
      {{"pa", "pb", "qc", "qb"}, 0, 1, {}},
      // Along a single path the characters counted in the hashes differ.
      {{"abcdefgh"}, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(join(c.words));
    const Compressed got = compress_words(c.words);
    EXPECT_EQ(got.counts.reduced, c.reduced);
    EXPECT_EQ(got.counts.conflicts, c.conflicts);
    std::vector<std::pair<std::int32_t, std::int32_t>> jumps;
    for (std::int32_t i = 0; i < got.units.count(); ++i) {
      const Unit& u = got.units[i];
      if (u.is_jump()) {
        EXPECT_EQ(u.flags, 0);
        EXPECT_EQ(u.child, 0);
        EXPECT_EQ(u.hash, 0u);
        EXPECT_EQ(got.units.new_index(i), -1);
        jumps.emplace_back(i, u.alt);
      }
    }
    EXPECT_EQ(jumps, c.jumps);
  }
}

TEST(Compression, BatCatTrieFileHasTheJumpRecord) {
  const auto r = compile_in_process("bat\ncat\n", true);
  ASSERT_FALSE(r.status);
  const std::string expected(
      "\x62\x00\x03\x00\x61\x00\x00\x00\x74\x30\x00\x00\x63\x00\x00\x00\x00\x20\x01\x00", 20);
  EXPECT_EQ(r.trie_file, expected);
  EXPECT_EQ(r.units.new_index(5), -1);  // the t below c is cut off and never written
}

TEST(Compression, ProgressDivisorChangesAbove10000Units) {
  struct Case {
    std::int32_t units;
    std::string last_line;
  };
  const Case cases[] = {
      {10000, " Processing unit 9999 (99%)\r"},
      {10001, " Processing unit 10000 (100%)\r"},
  };
  for (const Case& c : cases) {
    UnitStore store;
    for (std::int32_t i = 0; i < c.units; ++i) store.append(Unit{});
    Console out(-1);
    CompressionCounts counts;
    ASSERT_FALSE(compress_trie(store, out, counts));
    const std::string& o = out.captured();
    EXPECT_EQ(o.substr(o.size() - c.last_line.size()), c.last_line);
    EXPECT_EQ(o.substr(0, 28), " Processing unit 1 (0%)\r Pro");
  }
}

TEST(Compression, ProgressLinesMatchTheirFormulaAcrossDigitCarries) {
  // Runs of units over every kind of carry of the counted-up unit number:
  // of the last digit only, through nines into a longer number, in the
  // 16-byte part of the line after the one the digit starts in, and at
  // the percentage changes of either divisor.
  struct Case {
    std::int32_t units;
    std::int32_t first;
    std::int32_t last;
  };
  const Case cases[] = {
      {20, 1, 19},
      {10000, 1, 9999},
      {150000, 1, 12000},
      {150000, 99890, 100210},
      {119304647, 99999990, 100000010},
      {119304647, 119304550, 119304646},
  };
  for (const Case& c : cases) {
    Console out(-1);
    CompressionProgress progress(out, c.units);
    std::string expected;
    const long long d = c.units > 10000 ? 100 : 1;
    const long long q = c.units / d;
    for (std::int32_t i = c.first; i <= c.last; ++i) {
      progress.print(out, i);
      const long long r = i / d;
      expected += " Processing unit " + std::to_string(i) + " (" +
                  std::to_string(r * r * 100 / (q * q)) + "%)\r";
    }
    progress.finish(out);
    EXPECT_EQ(out.captured(), expected) << c.units << " units from " << c.first;
  }
}

TEST(Compression, ListThatCutsOffAJumpTargetStillCompiles) {
  // A later merge would lead a jump into a part an earlier merge cut off.
  const std::vector<std::string> words = {"xba", "yxba", "yxabb", "xabb",
                                          "yxa", "xa",   "xbb",   "yxbb"};
  const auto r = compile_in_process(join(words), true);
  ASSERT_FALSE(r.status) << r.status->message;
  bool ok = false;
  EXPECT_EQ(testing::trie_words(r.trie_file, &ok),
            std::set<std::string>(words.begin(), words.end()));
  EXPECT_TRUE(ok);
}

TEST(Compression, MergeWithoutAChildChainIsAConsistencyFailure) {
  // Two childless units with the same non-zero hash: a store that trie
  // building never makes.
  UnitStore s;
  s.append(Unit{'a', Unit::kWordEnd, 0, 1, 0x02000510});
  s.append(Unit{'b', Unit::kWordEnd, 0, 0, 0x02000510});
  Console out(-1);
  CompressionCounts counts;
  const Status st = compress_trie(s, out, counts);
  ASSERT_TRUE(st);
  EXPECT_EQ(st->message, "SHIT\n");
  EXPECT_EQ(st->exit_code, 1);
  EXPECT_EQ(counts.reduced, 1);
}

TEST(SameSubtrie, ComparesLettersWordEndsAndChildrenInAnyOrder) {
  struct Case {
    std::vector<std::string> words;  // two sub-tries, below x and below y
    bool same;
  };
  const Case cases[] = {
      {{"xat", "yat"}, true},
      {{"xa", "xo", "yo", "ya"}, true},  // order of alternatives does not matter
      {{"xa", "ya", "yo"}, false},       // a against a, o
      {{"xa", "xab", "yab"}, false},     // a word end only on one side
      {{"xab", "yabc"}, false},          // a child only on one side
      {{"xab", "xcd", "ycd", "yab"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(join(c.words));
    const UnitStore s = build_units(join(c.words));
    std::int32_t y = 0;
    while (s[y].letter != 'y') y = s[y].alt;
    const std::int32_t a = s[0].child;
    const std::int32_t b = s[y].child;
    EXPECT_EQ(same_subtrie(s, a, b), c.same);
    EXPECT_EQ(same_subtrie(s, b, a), c.same);
    const std::optional<SubtrieClasses> classes = SubtrieClasses::compute(s);
    ASSERT_TRUE(classes);
    // A small store: the classes of every unit's child chain by head.
    ASSERT_EQ(classes->by_index_below(), s.count());
    EXPECT_EQ(classes->class_of(a) == classes->class_of(b), c.same);
  }
}

TEST(SameSubtrie, JumpIsTransparentAndEmptyChainsCompare) {
  UnitStore s = build_units("xab\nxcd\nyab\nycd\nzab\nzcd\n");
  // Turn the head of z's chain into a jump to x's chain.
  std::int32_t z = s[0].alt;
  z = s[z].alt;
  ASSERT_EQ(s[z].letter, 'z');
  const std::int32_t head = s[z].child;
  s.set(head, Unit{0, 0, 0, s[0].child, 0});
  std::int32_t y = s[0].alt;
  EXPECT_TRUE(same_subtrie(s, head, s[y].child));
  EXPECT_TRUE(same_subtrie(s, s[y].child, head));
  EXPECT_TRUE(same_subtrie(s, 0 + 0, 0));
  EXPECT_FALSE(same_subtrie(s, 0, s[y].child));
  EXPECT_FALSE(same_subtrie(s, s[y].child, 0));
}

std::vector<std::string> random_words(std::mt19937& rng) {
  const int alphabet = 2 + static_cast<int>(rng() % 3);
  const int count = 1 + static_cast<int>(rng() % 40);
  std::vector<std::string> words;
  for (int w = 0; w < count; ++w) {
    std::string word;
    const int len = 1 + static_cast<int>(rng() % 7);
    for (int k = 0; k < len; ++k) {
      char c = static_cast<char>('a' + rng() % alphabet);
      if (rng() % 10 == 0) c = static_cast<char>(c - 0x20);  // hashed as read
      word.push_back(c);
    }
    words.push_back(word);
  }
  return words;
}

TEST(Compression, MatchesThePlainSearchOnRandomLists) {
  std::mt19937 rng(20261222);
  for (int round = 0; round < 3000; ++round) {
    const std::vector<std::string> words = random_words(rng);
    SCOPED_TRACE(join(words));
    UnitStore expected_units = build_units(join(words));
    if (expected_units.count() == 0) continue;
    Console expected_out(-1);
    const CompressionCounts expected = reference_compress(expected_units, expected_out);
    const Compressed got = compress_words(words);
    ASSERT_EQ(got.counts.reduced, expected.reduced);
    ASSERT_EQ(got.counts.conflicts, expected.conflicts);
    ASSERT_EQ(testing::unit_file_bytes(got.units), testing::unit_file_bytes(expected_units));
    ASSERT_EQ(got.output, expected_out.captured());
  }
}

// A merge turns the head of the merging unit's child chain into a jump;
// on a list out of order that head can lie any distance above the unit,
// below or past where the pass has looked ahead: here the q under y, which
// merges into the q under x (y itself differs from x by its z), its child
// chain made after a growing run of other words.
TEST(Compression, JumpsAtAnyDistanceAboveMatchThePlainSearch) {
  for (int others = 0; others <= 24; ++others) {
    std::vector<std::string> words = {"xq", "yq", "yz"};
    for (int k = 0; k < others; ++k) words.push_back(std::string{'f', static_cast<char>('a' + k)});
    words.insert(words.end(), {"xqabcd", "yqabcd", "xqabce", "yqabce", "xqbcd", "yqbcd"});
    SCOPED_TRACE(join(words));
    UnitStore expected_units = build_units(join(words));
    Console expected_out(-1);
    const CompressionCounts expected = reference_compress(expected_units, expected_out);
    const Compressed got = compress_words(words);
    EXPECT_GT(got.counts.reduced, 0);
    ASSERT_EQ(got.counts.reduced, expected.reduced);
    ASSERT_EQ(got.counts.conflicts, expected.conflicts);
    ASSERT_EQ(testing::unit_file_bytes(got.units), testing::unit_file_bytes(expected_units));
    ASSERT_EQ(got.output, expected_out.captured());
  }
}

// Every order of the words of lists on which merges cut off units that a
// later unit meets as its candidates:
// - the first cuts off the target of a later jump; in about one order in
//   sixty a live unit meets an equal but cut-off candidate and passes it
//   over;
// - in the second, the cut-off units include some reached from a cut unit
//   only along the alternatives of its chain, and a cut-off unit among
//   them meets a cut-off candidate, which it takes.
TEST(Compression, EveryOrderOfCuttingListsMatchesThePlainSearchAndCompiles) {
  const std::vector<std::vector<std::string>> lists = {
      {"xba", "yxba", "yxabb", "xabb", "yxa", "xa", "xbb", "yxbb"},
      {"bbaa", "baaa", "baabba", "bbabba"},
  };
  for (std::vector<std::string> words : lists) {
    const std::set<std::string> expected(words.begin(), words.end());
    std::sort(words.begin(), words.end());
    do {
      const std::string text = join(words);
      UnitStore expected_units = build_units(text);
      Console expected_out(-1);
      const CompressionCounts counts = reference_compress(expected_units, expected_out);
      const Compressed got = compress_words(words);
      ASSERT_EQ(got.counts.reduced, counts.reduced) << text;
      ASSERT_EQ(got.counts.conflicts, counts.conflicts) << text;
      ASSERT_EQ(testing::unit_file_bytes(got.units), testing::unit_file_bytes(expected_units))
          << text;
      const auto compiled = compile_in_process(text, true);
      ASSERT_FALSE(compiled.status) << text;
      ASSERT_EQ(testing::trie_words(compiled.trie_file), expected) << text;
    } while (std::next_permutation(words.begin(), words.end()));
  }
}

TEST(Compression, RandomListsStoreExactlyTheirWordsInNoMoreRecords) {
  std::mt19937 rng(7);
  for (int round = 0; round < 3000; ++round) {
    const std::vector<std::string> words = random_words(rng);
    const std::string text = join(words);
    SCOPED_TRACE(text);
    std::set<std::string> expected;
    for (std::string w : words) {
      if (w.size() < 2) continue;
      for (char& c : w) c = static_cast<char>(lower_letter(static_cast<std::uint8_t>(c)));
      expected.insert(w);
    }
    const auto plain = compile_in_process(text, false);
    const auto shared = compile_in_process(text, true);
    if (expected.empty()) {
      EXPECT_TRUE(shared.status);
      continue;
    }
    ASSERT_FALSE(shared.status) << shared.status->message;
    ASSERT_FALSE(plain.status);
    bool ok = false;
    ASSERT_EQ(testing::trie_words(shared.trie_file, &ok), expected);
    EXPECT_TRUE(ok);
    for (const std::string& w : expected)
      ASSERT_TRUE(testing::trie_contains(shared.trie_file, w)) << w;
    EXPECT_LE(shared.trie_file.size(), plain.trie_file.size());
  }
}

TEST(UnitListing, ShowsJumpsAndSignedCharacterCounts) {
  // After bat, cat share: unit 4 is the jump (its letter prints as byte 0).
  Compressed c = compress_words({"bat", "cat"});
  Console out(-1);
  list_units(c.units, out);
  EXPECT_EQ(out.captured(), std::string("000: b  001 003 (2 000510)\n"
                                        "001: a  002 000 (1 000005)\n"
                                        "002: t. 000 000 (0 000000)\n"
                                        "003: c  004 000 (2 000510)\n"
                                        "004: \0  000 001 (0 000000)\n"
                                        "005: t. 000 000 (0 000000)\n",
                                        6 * 27));
  // Two words of 66 letters fold 130 characters into their first unit.
  const std::string word = "q" + std::string(65, 'r');
  const UnitStore s = build_units(word + "\n" + word + "\n");
  Console out2(-1);
  list_units(s, out2);
  EXPECT_EQ(out2.captured().substr(0, 16), "000: q  001 000 ");
  EXPECT_EQ(out2.captured().substr(16, 6), "(-126 ");
}

}  // namespace
}  // namespace triemill
