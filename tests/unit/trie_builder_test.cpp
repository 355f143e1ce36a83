// Trie building: the units, links, word ends and suffix hashes that a word
// list gives, the printed counts, the unit limit and damaged chains.
#include "trie/trie_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/file_io.h"
#include "format/unit.h"
#include "format/word_reader.h"
#include "test_files.h"
#include "trie/unit_listing.h"
#include "trie/unit_store.h"
#include "unit_reference.h"

namespace triemill {
namespace {

struct Built {
  Status status;
  UnitStore store;
  std::string output;   // what build_trie printed
  std::string listing;  // the unit listing afterwards
};

Built build(const std::string& text, int verbosity = 0) {
  Built b;
  Console out(-1);
  WordReader reader(text);
  b.status = build_trie(reader, "list.DIC", b.store, verbosity, out);
  b.output = out.captured();
  Console listing(-1);
  list_units(b.store, listing);
  b.listing = listing.captured();
  return b;
}

// build_trie() of the list `text` into `store` as it is, with the unit
// limit `max_unit_index`: its status.
Status build_into(UnitStore& store, const std::string& text,
                  std::int32_t max_unit_index = kMaxUnitIndex) {
  Console out(-1);
  WordReader reader(text);
  return build_trie(reader, "list.DIC", store, 0, out, max_unit_index);
}

TEST(TrieBuilding, UnitListingsOfSmallLists) {
  struct Case {
    const char* name;
    std::string text;
    std::string listing;
  };
  const Case cases[] = {
      {"cat car cot", "cat\ncar\ncot\n",
       "000: c  001 000 (6 00100d)\n"
       "001: a  002 004 (2 000003)\n"
       "002: t. 000 003 (0 000000)\n"
       "003: r. 000 000 (0 000000)\n"
       "004: o  005 000 (1 000005)\n"
       "005: t. 000 000 (0 000000)\n"},
      {"cats cat: no new unit, suffixes folded, t becomes a word end", "cats\ncat\n",
       "000: c  001 000 (5 021717)\n"
       "001: a  002 000 (3 000207)\n"
       "002: t. 003 000 (1 000002)\n"
       "003: s. 000 000 (0 000000)\n"},
      {"cat cat folds the suffixes twice", "cat\ncat\n",
       "000: c  001 000 (4 001515)\n"
       "001: a  002 000 (2 000005)\n"
       "002: t. 000 000 (0 000000)\n"},
      {"Cat cAT: letters folded, suffixes hashed as read", "Cat\ncAT\n",
       "000: c  001 000 (4 003535)\n"
       "001: a  002 000 (2 000025)\n"
       "002: t. 000 000 (0 000000)\n"},
      {"a I ok stores only ok", "a\nI\nok\n",
       "000: o  001 000 (1 00001a)\n"
       "001: k. 000 000 (0 000000)\n"},
      {"0xFF is a letter found like any other",
       "\xff\xff"
       "a\n\xff"
       "b\n",
       "000: \xff  001 000 (3 001003)\n"
       "001: \xff  002 003 (1 000010)\n"
       "002: a. 000 000 (0 000000)\n"
       "003: b. 000 000 (0 000000)\n"},
      {"ab", "ab", "000: a  001 000 (1 000013)\n001: b. 000 000 (0 000000)\n"},
  };
  for (const Case& c : cases) {
    const Built b = build(c.text);
    EXPECT_FALSE(b.status) << c.name << ": " << b.status->message;
    EXPECT_EQ(b.listing, c.listing) << c.name;
    for (std::int32_t i = 0; i < b.store.count(); ++i) {
      EXPECT_EQ(b.store.new_index(i), -1) << c.name << " unit " << i;
    }
  }
}

TEST(TrieBuilding, PrintsProgressEverySixteenWordsAndTheTotal) {
  // "a", then w00 to w32: w00 makes 3 units, a new last digit 1 unit, a new
  // first digit 2 units.
  std::string text = "a\n";
  for (int i = 0; i <= 32; ++i) {
    text += i < 10 ? "w0" : "w";
    text += std::to_string(i) + "\n";
  }
  const Built b = build(text);
  EXPECT_FALSE(b.status);
  EXPECT_EQ(b.output,
            "0 words processed (0 units)\r"
            "16 words processed (19 units)\r"
            "32 words processed (37 units)\r"
            " 34 words processed (38 units allocated)\n");
}

// A long list prints thousands of progress lines, composed in place: every
// one of them is there, in order, with the counts that inserting the words
// one by one gives; with progress lines dropped only the total is printed.
TEST(TrieBuilding, ProgressLinesOfALongListAllComeOutInOrder) {
  std::mt19937 rng(11);
  std::string text;
  std::vector<std::string> words;
  for (int i = 0; i < 30000; ++i) {
    std::string w = rng() % 7 == 0 ? "x" : "";  // one in seven stores nothing
    const std::size_t len = 1 + rng() % 8;
    for (std::size_t j = 0; j < len; ++j) w.push_back(static_cast<char>('a' + rng() % 26));
    words.push_back(w);
    text += w + "\n";
  }
  std::string expected;
  UnitStore ref;
  for (std::size_t i = 0; i < words.size(); ++i) {
    testing::insert_plainly(ref, words[i]);
    if (i % 16 == 0) {
      expected +=
          std::to_string(i) + " words processed (" + std::to_string(ref.count()) + " units)\r";
    }
  }
  std::string total = " ";
  total += std::to_string(words.size()) + " words processed (" + std::to_string(ref.count()) +
           " units allocated)\n";
  ASSERT_GT(expected.size(), std::size_t{4} << 14);

  const Built b = build(text);
  ASSERT_FALSE(b.status);
  EXPECT_EQ(b.output, expected + total);
  EXPECT_EQ(testing::unit_file_bytes(b.store), testing::unit_file_bytes(ref));

  Console quiet(-1);
  quiet.set_dropping_progress(true);
  WordReader reader(text);
  UnitStore store;
  ASSERT_FALSE(build_trie(reader, "list.DIC", store, 0, quiet));
  EXPECT_EQ(quiet.captured(), total);
}

TEST(TrieBuilding, LevelTwoPrintsEveryStoredWordAsRead) {
  const Built b = build(std::string("Cat\nx\nab\0cd\n", 12), 2);
  EXPECT_FALSE(b.status);
  EXPECT_EQ(b.output,
            "processing Cat\n0 words processed (3 units)\rprocessing ab\n 3 words processed (5 "
            "units allocated)\n");
}

// The units of `text` by the plain insertion of every piece's word.
UnitStore plainly_built(const std::string& text) {
  UnitStore store;
  WordReader reader(text);
  std::string piece;
  while (reader.next_piece(piece) == WordReader::Result::kPiece) {
    testing::insert_plainly(store, piece_word(piece));
  }
  return store;
}

// The word-by-word folding that trie building uses must equal folding
// on every suffix, in every unit, for lists with shared prefixes, repeated
// words, mixed case and words of every length a piece can have.
TEST(TrieBuilding, MatchesThePlainInsertionOnRandomLists) {
  std::mt19937 rng(2024);
  const std::string alphabet = "abcAB\xff\x80'0";
  for (int round = 0; round < 40; ++round) {
    std::string text;
    const int words = 1 + static_cast<int>(rng() % 300);
    for (int i = 0; i < words; ++i) {
      const std::size_t len = rng() % 4 == 0 ? rng() % 120 : rng() % 9;
      for (std::size_t j = 0; j < len; ++j) text.push_back(alphabet[rng() % alphabet.size()]);
      text += "\n";
    }
    const Built b = build(text);
    const UnitStore ref = plainly_built(text);
    if (ref.count() == 0) {
      ASSERT_TRUE(b.status);
      continue;
    }
    ASSERT_FALSE(b.status) << b.status->message;
    ASSERT_EQ(testing::unit_file_bytes(b.store), testing::unit_file_bytes(ref))
        << "round " << round;
  }
}

// Words that share long prefixes with the word before them, in either
// case, with the bytes on either side of 'A' to 'Z' and their copies
// above 0x80 (which are not letters): the shared prefix, found eight
// bytes at a time, must be the one the plain insertion finds.
TEST(TrieBuilding, LongSharedPrefixesInAnyCaseMatchThePlainInsertion) {
  std::mt19937 rng(77);
  const std::string alphabet = "@AMZ[`amz{\xc0\xc1\xda\xdb\xe1\xfa\x7f";
  const auto flip_case = [](char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 'a' && u <= 'z') return static_cast<char>(u - 0x20);
    if (u >= 'A' && u <= 'Z') return static_cast<char>(u + 0x20);
    return c;
  };
  for (int round = 0; round < 30; ++round) {
    std::string stem;
    for (std::size_t j = 0, len = 8 + rng() % 40; j < len; ++j) {
      stem.push_back(alphabet[rng() % alphabet.size()]);
    }
    std::string text;
    for (int i = 0; i < 200; ++i) {
      std::string word = stem.substr(0, rng() % (stem.size() + 1));
      for (char& c : word) {
        if (rng() % 16 == 0) c = flip_case(c);
        if (rng() % 64 == 0) c = alphabet[rng() % alphabet.size()];
      }
      for (std::size_t j = 0, len = rng() % 6; j < len; ++j) {
        word.push_back(alphabet[rng() % alphabet.size()]);
      }
      text += word + "\n";
    }
    const Built b = build(text);
    const UnitStore ref = plainly_built(text);
    ASSERT_FALSE(b.status) << b.status->message;
    ASSERT_EQ(testing::unit_file_bytes(b.store), testing::unit_file_bytes(ref))
        << "round " << round;
  }
}

// Lines longer than a piece are cut into pieces of the longest length,
// each folded whole, twice over.
TEST(TrieBuilding, LongLinesFoldLikeThePlainInsertion) {
  std::mt19937 rng(5);
  std::string text;
  for (std::size_t len : {76u, 77u, 78u, 79u, 100u, 300u, 1000u}) {
    std::string w;
    for (std::size_t j = 0; j < len; ++j) w.push_back(static_cast<char>('a' + rng() % 3));
    text += w + "\n" + w + "\n";
  }
  const Built b = build(text);
  ASSERT_FALSE(b.status);
  UnitStore ref;
  WordReader reader(text);
  std::string piece;
  std::size_t longest = 0;
  while (reader.next_piece(piece) == WordReader::Result::kPiece) {
    longest = std::max(longest, piece_word(piece).size());
    testing::insert_plainly(ref, piece_word(piece));
  }
  EXPECT_EQ(longest, kMaxPieceLength);
  EXPECT_EQ(testing::unit_file_bytes(b.store), testing::unit_file_bytes(ref));
}

// Every chain is walked to its end: a level with far more than 80 distinct
// bytes finds each of them, and new units go to the end of the right chain.
TEST(TrieBuilding, LongChainsAreWalkedToTheirEnd) {
  std::string text;
  std::vector<std::string> words;
  for (int c = 1; c < 256; ++c) {
    if (c == '\n' || c == '\r' || c == 0x1A || (c >= 'A' && c <= 'Z')) continue;
    words.push_back(std::string(1, static_cast<char>(c)) + "q");
  }
  ASSERT_GT(words.size(), 200u);
  for (const std::string& w : words) text += w + "\n";
  for (const std::string& w : words) text += w + "\n";  // all present already
  text += words.back().substr(0, 1) + "r\n";            // new unit below the last
  text +=
      "\x01q"
      "s\n";  // and below the first
  const Built b = build(text);
  ASSERT_FALSE(b.status) << b.status->message;
  EXPECT_EQ(b.output.find("Problem"), std::string::npos);
  const std::int32_t n = static_cast<std::int32_t>(words.size());
  ASSERT_EQ(b.store.count(), 2 * n + 2);
  // The root chain: every other unit, in list order, the last without alt.
  for (std::int32_t i = 0; i < n; ++i) {
    const Unit& u = b.store[2 * i];
    EXPECT_EQ(u.letter, static_cast<std::uint8_t>(words[static_cast<std::size_t>(i)][0]));
    EXPECT_EQ(u.alt, i + 1 < n ? 2 * i + 2 : 0);
    EXPECT_EQ(u.child, 2 * i + 1);
    EXPECT_TRUE(b.store[2 * i + 1].word_end());
  }
  EXPECT_EQ(b.store[2 * n - 1].alt, 2 * n);  // r after q below the last letter
  EXPECT_EQ(b.store[2 * n].letter, 'r');
  EXPECT_EQ(b.store[1].child, 2 * n + 1);  // s below q below 0x01
  EXPECT_EQ(b.store[2 * n + 1].letter, 's');
}

// A chain that never ends (a loop in the links) or leads outside the store
// stops the insertion with exit code 1 instead of hanging or reading
// beyond the units.
TEST(TrieBuilding, DamagedChainsStopWithAnError) {
  struct Case {
    const char* name;
    std::int32_t alt_of_last;
  };
  for (const Case& c : {Case{"loop", 1}, Case{"outside", 999}}) {
    UnitStore store;
    Unit x;
    x.letter = 'x';
    x.alt = 1;
    store.append(x);
    Unit y;
    y.letter = 'y';
    y.alt = c.alt_of_last;
    store.append(y);
    const Status s = build_into(store, "ab\n");
    ASSERT_TRUE(s) << c.name;
    EXPECT_EQ(s->exit_code, 1) << c.name;
    EXPECT_EQ(s->message.rfind("Problem: loop!\n", 0), 0u) << c.name << ": " << s->message;
    EXPECT_NE(s->message.find("ERROR: "), std::string::npos) << c.name;
    EXPECT_EQ(store.count(), 2) << c.name;
  }
}

// At most 520001 units: the one at index 520000 is made, the next refused.
TEST(TrieBuilding, TheUnitAfterIndex520000IsRefused) {
  UnitStore store;
  Unit filler;
  filler.letter = 'x';
  for (std::int32_t i = 0; i < kMaxUnitIndex; ++i) store.append(filler);
  const Status s = build_into(store, "ab\n");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->exit_code, 2);
  EXPECT_EQ(s->message, "\nERROR: dictionary is too large.\n");
  ASSERT_EQ(store.count(), kMaxUnitIndex + 1);
  EXPECT_EQ(store[kMaxUnitIndex].letter, 'a');
  EXPECT_EQ(store[kMaxUnitIndex].child, 0);
  EXPECT_EQ(store[0].alt, kMaxUnitIndex);
}

// A word whose new units reach past the limit gets those up to the limit,
// linked as always, the last of them without a child; one whose units all
// fit gets them all, each the child of the one before.
TEST(TrieBuilding, NewUnitsUpToTheLimitAreLinkedAndNoneBeyond) {
  constexpr std::int32_t kLimit = 100;  // the highest index allowed here
  struct Case {
    std::int32_t units_before;
    bool fits;
  };
  const Case cases[] = {{kLimit - 4, true},
                        {kLimit - 3, true},
                        {kLimit - 2, false},
                        {kLimit - 1, false},
                        {kLimit, false}};
  for (const Case& c : cases) {
    UnitStore store;
    Unit filler;
    filler.letter = 'x';
    for (std::int32_t i = 0; i < c.units_before; ++i) store.append(filler);
    const Status s = build_into(store, "abcd\n", kLimit);
    const std::string name = std::to_string(c.units_before) + " units before";
    EXPECT_EQ(!s, c.fits) << name;
    if (s) {
      EXPECT_EQ(s->exit_code, 2) << name;
    }
    const std::int32_t made = std::min(4, kLimit + 1 - c.units_before);
    ASSERT_EQ(store.count(), c.units_before + made) << name;
    EXPECT_EQ(store[0].alt, c.units_before) << name;
    for (std::int32_t k = 0; k < made; ++k) {
      const Unit u = store[c.units_before + k];
      EXPECT_EQ(u.letter, "abcd"[k]) << name << ", letter " << k;
      EXPECT_EQ(u.child, k + 1 < made ? c.units_before + k + 1 : 0) << name << ", letter " << k;
      EXPECT_EQ(u.alt, 0) << name << ", letter " << k;
      EXPECT_EQ(u.word_end(), k == 3) << name << ", letter " << k;
      EXPECT_EQ(u.hash, testing::update_hash(
                            0, std::string_view("abcd").substr(static_cast<std::size_t>(k) + 1)))
          << name << ", letter " << k;
    }
  }
}

TEST(TrieBuilding, EmptyDictionaryAndReadErrorsStopTheBuild) {
  struct Case {
    const char* name;
    std::string text;
    std::string output;
  };
  const Case cases[] = {
      {"empty file", "", " 0 words processed (0 units allocated)\nERROR: dictionary is empty.\n"},
      {"one-letter lines only", "a\nI\n\n",
       "0 words processed (0 units)\r 3 words processed (0 units allocated)\nERROR: dictionary is "
       "empty.\n"},
  };
  for (const Case& c : cases) {
    const Built b = build(c.text);
    ASSERT_TRUE(b.status) << c.name;
    EXPECT_EQ(b.status->exit_code, 1) << c.name;
    EXPECT_EQ(b.output + b.status->message, c.output) << c.name;
    EXPECT_EQ(b.store.count(), 0) << c.name;
  }

  testing::TempDir dir;
  File directory = open_for_reading(dir.path());
  WordReader reader(directory);
  UnitStore store;
  Console out(-1);
  const Status s = build_trie(reader, "x.DIC", store, 0, out);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->exit_code, 1);
  EXPECT_EQ(s->message, "\nERROR: Cannot read x.DIC.\n");
}

}  // namespace
}  // namespace triemill
