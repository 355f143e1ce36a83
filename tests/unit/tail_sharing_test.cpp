// Sharing chain tails (--share-tails): the records of small lists where a
// tail is shared, where the same letters cannot be shared, and where three
// chains share one tail; random lists against a reference that finds the
// distinct tails by spelling each one out; and what trielook's checks say
// of such files, damaged ones included.
#include "output/tail_sharing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "driver/compile_passes.h"
#include "format/trie_record.h"
#include "in_process.h"
#include "look/trie_file.h"
#include "look/trie_shape.h"
#include "trie_walker.h"

namespace triemill {
namespace {

struct Shared {
  Status status;
  std::string file;  // the trie file's bytes
  std::vector<TrieRecord> records;
  long saved = 0;  // as the pass counted
  std::string output;
};

Shared compile_shared(const std::string& text) {
  PassSettings settings;
  settings.optimize = true;
  settings.share_tails = true;
  testing::InProcessResult got = testing::compile_in_process(text, settings);
  Shared r{
      std::move(got.status), std::move(got.trie_file), {}, got.tails_saved, std::move(got.output)};
  for (std::size_t i = 0; i + TrieRecord::kEncodedLength <= r.file.size();
       i += TrieRecord::kEncodedLength) {
    r.records.push_back(
        TrieRecord::decode_from(reinterpret_cast<const std::uint8_t*>(r.file.data()) + i));
  }
  return r;
}

std::size_t records_of_plain_o(const std::string& text) {
  const testing::InProcessResult got = testing::compile_in_process(text, true);
  EXPECT_FALSE(got.status);
  return got.trie_file.size() / TrieRecord::kEncodedLength;
}

// The words a list stores: lines of two bytes or more, A-Z lower-cased.
std::set<std::string> words_of(const std::string& text) {
  std::set<std::string> words;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.size() < 2) continue;
    for (char& c : line) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    words.insert(line);
  }
  return words;
}

// The reference: the trie of the list as nested maps in order of first
// appearance, and every chain tail spelled out as a string: its letter,
// its word end, the spelling of the chain below it and that of the rest of
// its chain. Equal strings are equal tails.
class Reference {
 public:
  explicit Reference(const std::string& text) {
    nodes_.emplace_back();
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
      if (line.size() < 2) continue;
      std::size_t at = 0;
      for (std::size_t k = 0; k < line.size(); ++k) {
        char c = line[k];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        std::size_t next = 0;
        for (const Member& m : nodes_[at].chain) {
          if (m.letter == c) next = m.below;
        }
        if (next == 0) {
          nodes_.emplace_back();
          next = nodes_.size() - 1;
          nodes_[at].chain.push_back({c, false, next});
        }
        if (k + 1 == line.size()) {
          for (Member& m : nodes_[at].chain) {
            if (m.letter == c) m.word_end = true;
          }
        }
        at = next;
      }
    }
    if (nodes_[0].chain.empty()) return;
    // Every tail of every chain.
    std::set<std::string> heads;  // distinct chains below a letter
    for (std::size_t n = 0; n < nodes_.size(); ++n) {
      const std::vector<Member>& chain = nodes_[n].chain;
      for (std::size_t k = 0; k < chain.size(); ++k) {
        const std::string t = tail(n, k);
        if (n == 0 && k == 0) continue;  // the root's head: a record of its own
        tails_[t] = has_below(chain[k]);
        if (k == 0) heads.insert(t);
      }
    }
    // One record per distinct tail and the root's head; a jump after each
    // tail with a next level but the first to reach each distinct chain.
    std::size_t with_child = has_below(nodes_[0].chain[0]) ? 1 : 0;
    std::set<std::string> children;
    for (const auto& [t, below] : tails_) {
      if (below) ++with_child;
    }
    for (std::size_t n = 0; n < nodes_.size(); ++n) {
      for (const Member& m : nodes_[n].chain) {
        if (has_below(m)) children.insert(tail(m.below, 0));
      }
    }
    records_ = tails_.size() + 1 + with_child - children.size();
    // With every chain holding its own tail: each distinct chain (the
    // root chain too) with a record per member and a jump per member with
    // a next level, less the same jumps spared.
    long own = 0;
    heads.insert(tail(0, 0));
    for (const std::string& h : heads) own += weight_of(h);
    long shared = has_below(nodes_[0].chain[0]) ? 2 : 1;
    for (const auto& [t, below] : tails_) shared += below ? 2 : 1;
    saved_ = own - shared;
  }

  std::size_t records() const { return records_; }
  long saved() const { return saved_; }
  std::size_t distinct_tails() const { return tails_.size(); }

 private:
  struct Member {
    char letter;
    bool word_end;
    std::size_t below;  // the node whose chain is the next level
  };
  struct Node {
    std::vector<Member> chain;
  };

  bool has_below(const Member& m) const { return !nodes_[m.below].chain.empty(); }

  std::string tail(std::size_t n, std::size_t k) {
    const auto key = std::make_pair(n, k);
    if (auto it = memo_.find(key); it != memo_.end()) return it->second;
    const std::vector<Member>& chain = nodes_[n].chain;
    std::string t;
    if (k < chain.size()) {
      const Member& m = chain[k];
      t = std::string("(") + m.letter + (m.word_end ? "*" : "") + "[" + tail(m.below, 0) + "]" +
          tail(n, k + 1) + ")";
    }
    memo_[key] = t;
    spelled_weight_[t] =
        k < chain.size() ? (has_below(chain[k]) ? 2 : 1) + spelled_weight_[tail(n, k + 1)] : 0;
    return t;
  }
  long weight_of(const std::string& t) { return spelled_weight_[t]; }

  std::vector<Node> nodes_;
  std::map<std::pair<std::size_t, std::size_t>, std::string> memo_;
  std::map<std::string, long> spelled_weight_;
  std::map<std::string, bool> tails_;  // distinct tails, but the root's head: has a next level
  std::size_t records_ = 0;
  long saved_ = 0;
};

// The layout rules a file of shared tails keeps: jumps only right after a
// record with a next level, with NO_CHILD alone and leading to an ordinary
// record; no link to record 0; a next level never beyond the end.
void expect_layout(const std::vector<TrieRecord>& records, const std::string& name) {
  for (std::size_t i = 0; i < records.size(); ++i) {
    const TrieRecord& r = records[i];
    ASSERT_LT(r.link, records.size()) << name << " record " << i;
    if (r.is_jump()) {
      ASSERT_GT(i, 0u) << name;
      EXPECT_TRUE(records[i - 1].has_child() && !records[i - 1].is_jump()) << name << " " << i;
      EXPECT_EQ(r.flags, NO_CHILD) << name << " " << i;
      EXPECT_NE(r.link, 0u) << name << " " << i;
      EXPECT_FALSE(records[r.link].is_jump()) << name << " " << i;
    } else {
      EXPECT_TRUE(r.link == 0 || !records[r.link].is_jump()) << name << " " << i;
      EXPECT_TRUE(!r.has_child() || i + 1 < records.size()) << name << " " << i;
    }
  }
}

// Records that an alternative leads to and some other link as well
// (another alternative, a jump, or the record before it as its next
// level): the entries into shared tails.
std::size_t shared_entries(const std::vector<TrieRecord>& records) {
  std::vector<int> alts(records.size(), 0);
  std::vector<int> entries(records.size(), 0);
  for (std::size_t i = 0; i < records.size(); ++i) {
    const TrieRecord& r = records[i];
    if (r.link != 0) {
      ++entries[r.link];
      if (!r.is_jump()) ++alts[r.link];
    }
    if (!r.is_jump() && r.has_child() && !records[i + 1].is_jump()) ++entries[i + 1];
  }
  std::size_t n = 0;
  for (std::size_t i = 0; i < records.size(); ++i) n += alts[i] > 0 && entries[i] > 1 ? 1 : 0;
  return n;
}

struct Case {
  const char* name;
  const char* list;
  std::size_t records;  // with tails shared
  std::size_t o_records;
  std::size_t entries;  // records that more than one link leads to as a tail
  long saved;
};

TEST(ShareTails, SmallListsShareExactlyTheTailsThatAreEqual) {
  const Case cases[] = {
      // p: x b, q: y b; the b's are equal tails, the a's below x and y
      // one chain (a jump): p x a b q y (jump to a), and y links to b.
      {"one tail shared", "pxa\npb\nqya\nqb\n", 7, 8, 1, 1},
      // The same letters, but the b below q has a next level.
      {"different sub-trie", "pxa\npb\nqya\nqbc\n", 9, 9, 0, 0},
      // The same letters, but the b below q is not a word end.
      {"different word end", "pxa\npbc\nqya\nqb\nqbd\n", 10, 10, 0, 0},
      // The same letters and sub-tries, but in another order: x b / b y.
      {"another order", "pxa\npb\nqb\nqya\n", 8, 8, 0, 0},
      // Three chains end in the same b.
      {"three chains", "pxa\npb\nqya\nqb\nrza\nrb\n", 10, 12, 1, 2},
      // Tails of two letters: x b c / y b c.
      {"a tail of two", "pxa\npb\npc\nqya\nqb\nqc\n", 8, 10, 1, 2},
      // The rest of the chain below q (b, c) is the whole chain below p:
      // the x links to the head of p's next level.
      {"tail is a whole chain", "pb\npc\nqxz\nqb\nqc\n", 6, 8, 1, 2},
      // The chain below a ends as the root chain does (b with x below):
      // the z links into the root chain.
      {"the root chain's tail", "azw\nabx\nbx\n", 5, 7, 1, 2},
  };
  for (const Case& c : cases) {
    const Shared got = compile_shared(c.list);
    ASSERT_FALSE(got.status) << c.name << ": " << got.status->message;
    EXPECT_EQ(got.records.size(), c.records) << c.name;
    EXPECT_EQ(records_of_plain_o(c.list), c.o_records) << c.name;
    EXPECT_EQ(shared_entries(got.records), c.entries) << c.name;
    EXPECT_EQ(got.saved, c.saved) << c.name;
    EXPECT_EQ(Reference(c.list).records(), c.records) << c.name;
    expect_layout(got.records, c.name);
    bool ok = true;
    EXPECT_EQ(testing::trie_words(got.file, &ok), words_of(c.list)) << c.name;
    EXPECT_TRUE(ok) << c.name;
  }
}

// A random list of short words over a few letters, which share much.
std::string random_list(std::mt19937& rng, int words, int letters) {
  std::uniform_int_distribution<int> length(1, 6);
  std::uniform_int_distribution<int> letter(0, letters - 1);
  std::string text;
  for (int w = 0; w < words; ++w) {
    const int n = length(rng);
    for (int k = 0; k < n; ++k) text += static_cast<char>('a' + letter(rng));
    text += '\n';
  }
  return text;
}

TEST(ShareTails, RandomListsHaveTheReferenceRecordsAndTheirWords) {
  std::mt19937 rng(2412);
  for (int round = 0; round < 300; ++round) {
    const std::string list = random_list(rng, 1 + round % 60, 2 + round % 4);
    const std::string name = "round " + std::to_string(round);
    const Shared got = compile_shared(list);
    if (words_of(list).empty()) {
      ASSERT_TRUE(got.status) << name;  // as without the tails shared
      continue;
    }
    ASSERT_FALSE(got.status) << name << ": " << got.status->message;
    const Reference ref(list);
    ASSERT_EQ(got.records.size(), ref.records()) << name << "\n" << list;
    EXPECT_EQ(got.saved, ref.saved()) << name;
    EXPECT_LE(got.records.size(), records_of_plain_o(list)) << name;
    expect_layout(got.records, name);
    bool ok = true;
    ASSERT_EQ(testing::trie_words(got.file, &ok), words_of(list)) << name << "\n" << list;
    EXPECT_TRUE(ok) << name;
    // trielook reads the file and counts the same records saved.
    look::TrieFile file;
    const Status read = look::decode_trie_file(got.file, file);
    ASSERT_FALSE(read) << name << ": " << read->message;
    EXPECT_EQ(file.shape.tail_saved_records, static_cast<std::uint64_t>(ref.saved())) << name;
    EXPECT_EQ(file.shape.reached, got.records.size()) << name;
  }
}

// The bytes of record `i` of `file` replaced by `r`.
std::string with_record(std::string file, std::size_t i, const TrieRecord& r) {
  std::uint8_t b[TrieRecord::kEncodedLength];
  r.encode_to(b);
  file.replace(i * TrieRecord::kEncodedLength, TrieRecord::kEncodedLength,
               reinterpret_cast<const char*>(b), TrieRecord::kEncodedLength);
  return file;
}

TEST(ShareTails, TrielookAcceptsSharedTailsAndRefusesDamagedOnes) {
  // Three chains end in the same b: p x a b q y (jump) r z (jump).
  const Shared got = compile_shared("pxa\npb\nqya\nqb\nrza\nrb\n");
  ASSERT_FALSE(got.status);
  look::TrieFile file;
  ASSERT_FALSE(look::decode_trie_file(got.file, file));
  EXPECT_EQ(file.shape.words, 6u);
  EXPECT_EQ(file.shape.tail_saved_records, 2u);
  EXPECT_EQ(file.shape.reached, got.records.size());

  // The record that the y and the z lead to.
  std::uint32_t tail = 0;
  std::uint32_t from = 0;
  for (std::uint32_t i = 0; i < got.records.size(); ++i) {
    const TrieRecord& r = got.records[i];
    if (!r.is_jump() && r.letter == 'y') {
      from = i;
      tail = r.link;
    }
  }
  ASSERT_NE(tail, 0u);
  ASSERT_EQ(got.records[tail].letter, 'b');
  struct Damage {
    const char* name;
    std::uint32_t link;  // the y's new link
  };
  // The y as its own alternative loops; a jump as an alternative and a
  // link beyond the end are refused by the record check.
  std::uint32_t a_jump = 0;
  for (std::uint32_t i = 0; i < got.records.size(); ++i) {
    if (got.records[i].is_jump()) a_jump = i;
  }
  ASSERT_NE(a_jump, 0u);
  const Damage damages[] = {
      {"a loop through the tail", from},
      {"a jump as alternative", a_jump},
      {"beyond the end", static_cast<std::uint32_t>(got.records.size())},
  };
  for (const Damage& d : damages) {
    TrieRecord r = got.records[from];
    r.link = d.link;
    look::TrieFile damaged;
    EXPECT_TRUE(look::decode_trie_file(with_record(got.file, from, r), damaged)) << d.name;
  }
  // A tail whose letter the chain holds already: the b below q made a y.
  TrieRecord b = got.records[tail];
  b.letter = 'y';
  look::TrieFile twice;
  const Status s = look::decode_trie_file(with_record(got.file, tail, b), twice);
  ASSERT_TRUE(s);
  EXPECT_NE(s->message.find("twice"), std::string::npos) << s->message;
}

TEST(ShareTails, PrintsItsPassAndTheRecordsSaved) {
  const Shared got = compile_shared("pxa\npb\nqya\nqb\nrza\nrb\n");
  ASSERT_FALSE(got.status);
  EXPECT_NE(got.output.find("Sharing tails...\n Sharing tails saved 2 records\nSorting trie...\n"),
            std::string::npos)
      << got.output;
  EXPECT_NE(got.output.find(" 10 units left after compression and sort.\n"), std::string::npos);
  EXPECT_EQ(got.output.find("Compressing trie..."), std::string::npos);
}

}  // namespace
}  // namespace triemill
