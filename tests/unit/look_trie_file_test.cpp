// trielook's reading of trie files: what a checked file measures, and the
// exact complaint for each kind of damage, on the documented example files
// and on hand-made record arrays that no compiler would write.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "format/trie_record.h"
#include "format/unit.h"
#include "in_process.h"
#include "look/trie_file.h"
#include "test_files.h"
#include "unit_reference.h"

namespace triemill::look {
namespace {

using testing::bytes;
using testing::kBatCatShared;

TrieRecord letter(char c, std::uint8_t flags = 0, std::uint32_t link = 0) {
  return TrieRecord{static_cast<std::uint8_t>(c), flags, link};
}
TrieRecord jump(std::uint32_t to) { return TrieRecord{0, NO_CHILD, to}; }

std::string encode(const std::vector<TrieRecord>& records) {
  const std::vector<std::uint8_t> b = testing::encode_records(records);
  return std::string(b.begin(), b.end());
}

// The message decode_trie_file gives for `file`, or "" when it accepts it.
std::string complaint(const std::string& file) {
  TrieFile t;
  const Status s = decode_trie_file(file, t);
  if (!s) return "";
  EXPECT_EQ(s->exit_code, kLookError);
  return s->message;
}

// A word of `n` letters 'a' as one chain per letter.
std::vector<TrieRecord> straight_word(std::uint32_t n) {
  std::vector<TrieRecord> r(n, letter('a'));
  r.back().flags = WORD_END | NO_CHILD;
  return r;
}

TEST(LookTrieFile, MeasuresASharedFile) {
  TrieFile t;
  ASSERT_FALSE(decode_trie_file(kBatCatShared, t));
  EXPECT_EQ(t.size(), 5u);
  EXPECT_EQ(t.shape.depth, 3u);
  EXPECT_EQ(t.shape.words, 2u);
  EXPECT_EQ(t.shape.plain_records, 6u);  // b a t c a t without the jump
  EXPECT_EQ(t.shape.chains, 3u);         // b-c, a, t
  EXPECT_EQ(t.shape.longest_chain, 2u);
  EXPECT_EQ(t.shape.reached, 5u);
}

TEST(LookTrieFile, CountsRecordsThatNoWalkReaches) {
  // Record 2 is left over: nothing links to it and record 1 has no child.
  TrieFile t;
  ASSERT_FALSE(decode_trie_file(
      encode({letter('a'), letter('b', WORD_END | NO_CHILD), letter('c', NO_CHILD)}), t));
  EXPECT_EQ(t.shape.reached, 2u);
  EXPECT_EQ(t.shape.words, 1u);
}

TEST(LookTrieFile, EachKindOfDamageGetsItsMessage) {
  const std::string shared = kBatCatShared;
  auto with = [&shared](std::size_t at, int value) {
    std::string s = shared;
    s[at] = static_cast<char>(value);
    return s;
  };
  struct Case {
    const char* what;
    std::string file;
    std::string message;
  };
  const Case cases[] = {
      {"empty", "", "the file is empty"},
      {"size", shared.substr(0, 19), "its size, 19 bytes, is not a multiple of 4"},
      {"flag bits", with(5, 0x40), "record 1 has unknown flag bits set (byte 1 holds 0x40)"},
      {"upper case", with(0, 'B'), "record 0 holds the letter 'B', which no word list gives"},
      {"line feed", with(4, '\n'), "record 1 holds the letter 0x0a, which no word list gives"},
      {"link too far", with(2, 5),
       "record 0 links to record 5, beyond the end of the file (5 records)"},
      {"far link bits", with(1, 0x01),
       "record 0 links to record 65539, beyond the end of the file (5 records)"},
      {"jump to nothing", with(18, 0), "jump record 4 leads nowhere (link 0)"},
      {"jump ends a word", with(17, 0x30),
       "jump record 4 has flags 0x30 (a jump has NO_CHILD alone)"},
      {"jump with a child", with(17, 0x00),
       "jump record 4 has flags 0x00 (a jump has NO_CHILD alone)"},
      {"jump after a leaf", with(13, 0x20),
       "jump record 4 is not the head of the next level of the record before it"},
      {"jump at record 0", encode({jump(2), letter('a'), letter('b', WORD_END | NO_CHILD)}),
       "jump record 0 is not the head of the next level of the record before it"},
      {"alternative is a jump", with(2, 4), "record 0 has jump record 4 as its alternative"},
      {"letter twice", with(12, 'b'),
       "the chain at record 0 holds the letter 'b' twice (records 0 and 3)"},
      {"last has a child", encode({letter('a'), letter('b', WORD_END)}),
       "record 1 has a next level beyond the end of the file (NO_CHILD is clear)"},
      {"jump to a jump",
       encode({letter('b', 0, 2), jump(3), letter('c', 0, 0), jump(1), letter('t')}),
       "jump record 1 leads to jump record 3"},
  };
  for (const Case& c : cases) EXPECT_EQ(complaint(c.file), c.message) << c.what;
}

// decode_trie_file checks the records as it decodes them, and names the
// offence through check_records: every change of one byte, and of two
// (a letter and a link byte, a flag byte and a link byte), of a file with
// jumps must be judged as decoding first and checking after judges it.
TEST(LookTrieFile, TheCheckWhileDecodingJudgesAsTheRecordChecks) {
  const std::string base =
      encode({letter('b', 0, 4), letter('a'), letter('t', WORD_END, 3),
              letter('s', WORD_END | NO_CHILD), letter('c', 0, 6), jump(1), letter('r'), jump(1)});
  const auto judged_after = [](const std::string& file) -> std::string {
    std::vector<TrieRecord> records;
    const auto* data = reinterpret_cast<const std::uint8_t*>(file.data());
    for (std::size_t i = 0; i < file.size(); i += TrieRecord::kEncodedLength) {
      records.push_back(TrieRecord::decode_from(data + i));
    }
    if (Status s = check_records(records)) return s->message;
    TrieShape shape;
    if (Status s = analyse_shape(records, shape)) return s->message;
    return "";
  };
  const int values[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 0x10, 0x20, 0x30, 0x40, 0x80, 'a', 'A', 0xff};
  int refused = 0;
  for (std::size_t at = 0; at < base.size(); ++at) {
    for (int value = 0; value < 256; ++value) {
      std::string one = base;
      one[at] = static_cast<char>(value);
      EXPECT_EQ(complaint(one), judged_after(one)) << at << " " << value;
      refused += complaint(one).empty() ? 0 : 1;
      for (std::size_t second = at % 4 == 2 ? 1 : 2; second < base.size(); second += 4) {
        for (int other : values) {
          std::string two = one;
          two[second] = static_cast<char>(other);
          ASSERT_EQ(complaint(two), judged_after(two)) << at << " " << value << " " << second;
        }
      }
    }
  }
  EXPECT_GT(refused, 1000);
}

// The records of `file` checked as the full check does, record by record
// and then by the walk from record 0: its message, or "" with `shape` set.
std::string full_check(const std::string& file, std::vector<TrieRecord>& records,
                       TrieShape& shape) {
  records.clear();
  const auto* data = reinterpret_cast<const std::uint8_t*>(file.data());
  for (std::size_t i = 0; i + TrieRecord::kEncodedLength <= file.size();
       i += TrieRecord::kEncodedLength) {
    records.push_back(TrieRecord::decode_from(data + i));
  }
  if (Status s = check_records(records)) return s->message;
  if (Status s = analyse_shape(records, shape)) return s->message;
  return "";
}

// The figures of `shape` side by side, to compare.
auto figures(const TrieShape& s) {
  return std::tuple(s.depth, s.words, s.plain_records, s.chains, s.longest_chain, s.reached,
                    s.tail_saved_records);
}

// prove_written_layout of `file` with every width of its first pass that
// the build and the processor have (one record at a time, four, eight):
// each must come to the same verdict, records and figures, which are
// returned.
bool prove_every_way(const std::string& file, std::vector<TrieRecord>& records, TrieShape& shape,
                     const std::string& what) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(file.data());
  const auto n = static_cast<std::uint32_t>(file.size() / TrieRecord::kEncodedLength);
  const bool proven = prove_written_layout(data, n, records, shape);
  for (const unsigned lanes : {1u, 4u, 8u}) {
    std::vector<TrieRecord> r;
    TrieShape t;
    EXPECT_EQ(prove_written_layout(data, n, r, t, ProofWork{lanes}), proven)
        << what << ", " << lanes << " at a time";
    if (!proven) continue;
    EXPECT_EQ(r, records) << what << ", " << lanes << " at a time";
    EXPECT_EQ(figures(t), figures(shape)) << what << ", " << lanes << " at a time";
  }
  return proven;
}

// The one-pass proof of a file in the compiler's layout may only accept
// what the full check accepts, with the same records and the same shape;
// it must accept the files the compiler writes with and without -o, whose
// jumps lead both ways; any other file goes to the full check.
TEST(LookTrieFile, TheOnePassProofAcceptsOnlyWhatTheFullCheckAccepts) {
  // Words that share endings, so that -o makes many jumps.
  std::string list;
  const char* const heads[] = {"re", "un", "pre", "dis", "over", "b", "st", "caf\xc3\xa9", "o'"};
  const char* const stems[] = {"do", "make", "tak", "cook", "a", "ring", "ed"};
  const char* const ends[] = {"", "s", "ing", "ed", "er", "'s"};
  std::uint32_t pick = 7;
  for (const char* h : heads) {
    for (const char* st : stems) {
      for (const char* e : ends) {
        pick = pick * 1103515245u + 12345u;
        if (pick >> 29 != 0) list += std::string(h) + st + e + "\n";
      }
    }
  }
  PassSettings plain;
  PassSettings optimized;
  optimized.optimize = true;
  PassSettings tails = optimized;
  tails.share_tails = true;
  struct Case {
    const char* name;
    PassSettings settings;
    bool proven;  // whether the file as written is
  };
  const Case cases[] = {{"plain", plain, true}, {"-o", optimized, true}, {"tails", tails, false}};
  std::mt19937 rng(5);
  for (const Case& c : cases) {
    const std::string file = testing::compile_in_process(list, c.settings).trie_file;
    const auto n = static_cast<std::uint32_t>(file.size() / TrieRecord::kEncodedLength);
    std::vector<TrieRecord> proven_records;
    TrieShape proven_shape;
    ASSERT_EQ(prove_every_way(file, proven_records, proven_shape, c.name), c.proven) << c.name;
    if (c.proven) {
      // Jumps leading forward and back, when there are jumps at all.
      int forward = 0;
      int back = 0;
      for (std::uint32_t i = 0; i < n; ++i) {
        if (!proven_records[i].is_jump()) continue;
        (proven_records[i].link > i ? forward : back) += 1;
      }
      EXPECT_EQ(forward > 0 && back > 0, c.settings.optimize) << c.name;
    }
    int accepted = 0;
    int proven = 0;
    for (int k = 0; k < 20000; ++k) {
      std::string changed = file;
      const int changes = 1 + static_cast<int>(rng() % 2);
      for (int j = 0; j < changes; ++j) {
        const std::size_t at = rng() % changed.size();
        changed[at] = static_cast<char>(rng() % 3 == 0 ? changed[at] ^ (1 << (rng() % 8)) : rng());
      }
      std::vector<TrieRecord> records;
      TrieShape shape;
      const std::string message = full_check(changed, records, shape);
      TrieShape fast;
      std::vector<TrieRecord> fast_records;
      const bool fast_ok = prove_every_way(changed, fast_records, fast,
                                           std::string(c.name) + " " + std::to_string(k));
      accepted += message.empty() ? 1 : 0;
      proven += fast_ok ? 1 : 0;
      // And decode_trie_file, whichever way it goes, judges as the full check.
      EXPECT_EQ(complaint(changed), message) << c.name << " " << k;
      if (!fast_ok) continue;
      ASSERT_EQ(message, "") << c.name << " " << k;
      EXPECT_EQ(fast_records, records) << c.name << " " << k;
      EXPECT_EQ(fast.depth, shape.depth) << c.name << " " << k;
      EXPECT_EQ(fast.words, shape.words) << c.name << " " << k;
      EXPECT_EQ(fast.plain_records, shape.plain_records) << c.name << " " << k;
      EXPECT_EQ(fast.chains, shape.chains) << c.name << " " << k;
      EXPECT_EQ(fast.longest_chain, shape.longest_chain) << c.name << " " << k;
      EXPECT_EQ(fast.reached, shape.reached) << c.name << " " << k;
      EXPECT_EQ(fast.tail_saved_records, shape.tail_saved_records) << c.name << " " << k;
    }
    // Changed letters and word ends keep the layout: the proof takes many
    // of the changed files the full check accepts.
    EXPECT_GT(accepted, 500) << c.name;
    if (c.proven) {
      EXPECT_GT(proven, accepted / 3) << c.name;
    }
  }
}

// Files near the compiler's layout, each one step out of it or not: the
// proof takes exactly those in it, with the full check's shape, and
// leaves the others (sound or not) to the full check.
TEST(LookTrieFile, TheOnePassProofTakesTheLayoutAndNothingNearIt) {
  const std::uint8_t leaf = WORD_END | NO_CHILD;
  struct Case {
    const char* what;
    std::vector<TrieRecord> records;
    bool proven;
    const char* message;  // of the full check
  };
  const Case cases[] = {
      {"a jump back to a head",
       {letter('x', 0, 3), letter('a', leaf, 2), letter('b', leaf), letter('y'), jump(1)},
       true,
       ""},
      {"a jump on to a head",
       {letter('x', 0, 2), jump(3), letter('y'), letter('a', leaf, 4), letter('b', leaf)},
       true,
       ""},
      {"a jump to an alternative",
       {letter('x', 0, 2), jump(4), letter('y'), letter('a', leaf, 4), letter('b', leaf)},
       false,
       ""},
      {"an alternative named twice, another by none",
       {letter('x', 0, 3), letter('a', leaf, 2), letter('b', leaf), letter('y'),
        letter('c', leaf, 2), letter('d', leaf)},
       false,
       ""},
      {"an alternative before its record",
       {letter('x', leaf, 2), letter('z', leaf), letter('y', leaf, 1)},
       false,
       ""},
      {"letters sharing a bit", {letter('0', leaf, 1), letter('6', leaf)}, true, ""},
      {"a letter twice, far down its chain",
       {letter('0', leaf, 1), letter('6', leaf, 2), letter('x', leaf, 3), letter('0', leaf)},
       false,
       "the chain at record 0 holds the letter '0' twice (records 0 and 3)"},
      {"a head named as an alternative", {letter('x', 0, 1), letter('a', leaf)}, false, ""},
  };
  for (const Case& c : cases) {
    const std::string file = encode(c.records);
    std::vector<TrieRecord> records;
    TrieShape shape;
    EXPECT_EQ(full_check(file, records, shape), c.message) << c.what;
    std::vector<TrieRecord> proven_records;
    TrieShape proven;
    ASSERT_EQ(prove_every_way(file, proven_records, proven, c.what), c.proven) << c.what;
    EXPECT_EQ(complaint(file), c.message) << c.what;
    if (!c.proven) continue;
    EXPECT_EQ(proven_records, records) << c.what;
    EXPECT_EQ(proven.depth, shape.depth) << c.what;
    EXPECT_EQ(proven.words, shape.words) << c.what;
    EXPECT_EQ(proven.plain_records, shape.plain_records) << c.what;
    EXPECT_EQ(proven.chains, shape.chains) << c.what;
    EXPECT_EQ(proven.longest_chain, shape.longest_chain) << c.what;
    EXPECT_EQ(proven.reached, shape.reached) << c.what;
  }
}

TEST(LookTrieFile, RefusesLoopsLongWordsAndHugeTries) {
  // x, then b (next level of x) whose own next level jumps back to the
  // chain b is in.
  const std::string loop = encode({letter('x'), letter('b'), jump(1)});
  EXPECT_EQ(complaint(loop), "the chain at record 1 lies below itself: the trie loops");

  EXPECT_EQ(complaint(encode(straight_word(77))), "");
  EXPECT_EQ(complaint(encode(straight_word(78))),
            "a word longer than 77 bytes, the most the compiler stores, runs through record 77");

  // A chain first met near the root and then again, through a jump, deep
  // enough that its words grow too long there. Root chain: 'x' over a
  // chain of 70 letters, and alternative 'y' over 10 letters whose last
  // jumps to the 70.
  std::vector<TrieRecord> deep = {letter('x', 0, 71)};
  for (int k = 0; k < 70; ++k) deep.push_back(letter('a', k == 69 ? WORD_END | NO_CHILD : 0));
  deep.push_back(letter('y'));  // record 71
  for (int k = 0; k < 10; ++k) deep.push_back(letter('b'));
  deep.push_back(jump(1));
  const std::string twice = encode(deep);
  EXPECT_EQ(complaint(twice),
            "a word longer than 77 bytes, the most the compiler stores, runs through record 1");

  // Every level offers 'a' and 'b' over the same next level: 77 levels
  // of 4 records spell 2^77 words.
  std::vector<TrieRecord> doubling;
  for (std::uint32_t level = 0; level < 77; ++level) {
    const std::uint32_t p = level * 4;
    if (level == 76) {
      doubling.push_back(letter('a', WORD_END | NO_CHILD, p + 1));
      doubling.push_back(letter('b', WORD_END | NO_CHILD));
    } else {
      doubling.push_back(letter('a', 0, p + 2));
      doubling.push_back(jump(p + 4));
      doubling.push_back(letter('b'));
      doubling.push_back(jump(p + 4));
    }
  }
  EXPECT_EQ(complaint(encode(doubling)),
            "the trie it spells has more than 119304647 nodes, more than the compiler can build");
}

// 2^20 records are the most that 20-bit links reach: one more is refused,
// and a file of that many records is read.
TEST(LookTrieFile, RefusesMoreRecordsThanLinksReach) {
  std::vector<TrieRecord> many(1048577, letter('a', WORD_END | NO_CHILD));
  EXPECT_EQ(complaint(encode(many)),
            "it holds 1048577 records, more than the 1048576 a trie file can link");
  // Records that the trie does not reach are checked, not refused.
  many.pop_back();
  EXPECT_EQ(complaint(encode(many)), "");
}

TEST(LookTrieFile, ReportsAFileThatCannotBeRead) {
  std::string bytes;
  const Status s = read_trie_bytes("/nonexistent/d.TRI", bytes);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->message, "cannot open: No such file or directory");
  const Status dir = read_trie_bytes("/", bytes);
  ASSERT_TRUE(dir);
  EXPECT_EQ(dir->message, "cannot read: Is a directory");
}

}  // namespace
}  // namespace triemill::look
