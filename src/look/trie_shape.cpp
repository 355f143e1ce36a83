#include "look/trie_shape.h"

#include <algorithm>
#include <array>
#include <bit>
#include <string>

#include "common/resident_memory.h"
#include "look/letter_text.h"
#include "look/look_exit.h"

namespace triemill::look {
namespace {

// What lies below one chain, once its walk is over.
struct ChainSums {
  std::uint32_t height = 0;  // longest word suffix spelled from the chain
  std::uint64_t words = 0;
  std::uint64_t nodes = 0;  // ordinary records with jumps expanded
};

// ChainSums in 8 bytes, as the walk keeps them for every record: the
// height in 7 bits, the words and the nodes in 28 bits each (a chain
// kept has passed the node limit's check, and its words are nodes).
class PackedSums {
 public:
  static_assert(kMaxWordLength < (1u << 7) && kMaxTrieNodes < (std::uint64_t{1} << 28));

  PackedSums() = default;
  explicit PackedSums(const ChainSums& s) : bits_(s.height | s.words << 7 | s.nodes << 35) {}

  ChainSums unpack() const {
    constexpr std::uint64_t k28 = (std::uint64_t{1} << 28) - 1;
    return {static_cast<std::uint32_t>(bits_ & 0x7F), bits_ >> 7 & k28, bits_ >> 35 & k28};
  }

 private:
  std::uint64_t bits_ = 0;
};

// What the walk knows of each record, in one byte: whether a chain starts
// there and how far its walk has got, and whether the record was reached.
enum Visit : std::uint8_t { kNew = 0, kOnPath = 1, kDone = 2, kVisitBits = 3, kReached = 4 };

// The letters met along one chain, a bit each.
class LetterSet {
 public:
  // Adds `letter`; false when it was there already.
  bool insert(std::uint8_t letter) {
    const std::uint64_t bit = std::uint64_t{1} << (letter & 63);
    std::uint64_t& word = words_[letter >> 6];
    if ((word & bit) != 0) return false;
    word |= bit;
    return true;
  }

 private:
  std::array<std::uint64_t, 4> words_{};
};

class ShapeWalk {
 public:
  explicit ShapeWalk(const std::vector<TrieRecord>& records)
      : records_(records),
        visit_(records.size(), kNew),
        starts_(records.size() / 64 + 1, Starts{0, 0}) {
    // Every record that can start a chain: record 0 and the first ordinary
    // record of each next level. Only they keep sums, numbered in record
    // order by the chain starts before them.
    mark_start(0);
    const auto n = static_cast<std::uint32_t>(records.size());
    for (std::uint32_t i = 0; i + 1 < n; ++i) {
      const TrieRecord& r = records[i];
      if (r.is_jump() || !r.has_child()) continue;
      mark_start(records[i + 1].is_jump() ? records[i + 1].link : i + 1);
    }
    std::uint32_t count = 0;
    for (Starts& part : starts_) {
      part.before = count;
      count += static_cast<std::uint32_t>(std::popcount(part.bits));
    }
    // Made resident in one call, not faulted in a page at a time.
    sums_.reserve(count);
    populate(sums_.data(), sums_.data() + count);
    sums_.resize(count);
  }

  Status run(TrieShape& shape) {
    ChainSums root;
    if (Status s = walk_chain(0, 0, root)) return s;
    shape.depth = root.height;
    shape.words = root.words;
    shape.plain_records = root.nodes;
    shape.chains = chains_;
    shape.longest_chain = longest_chain_;
    std::uint32_t reached = 0;
    // Each chain with its own tail: every member a record, and a jump
    // record after each member whose next level is not the one after it
    // (the jumps spared by the chains that follow their first parent are
    // the same either way).
    std::uint64_t own = 0;
    for (std::uint32_t i = 0; i < records_.size(); ++i) {
      if ((visit_[i] & kReached) == 0) continue;
      ++reached;
      if (!records_[i].is_jump()) own += records_[i].has_child() ? 2 : 1;
    }
    shape.reached = reached;
    shape.tail_saved_records = chain_records_ - own;
    return std::nullopt;
  }

 private:
  static Status damaged(std::string message) { return look_error(std::move(message)); }

  // The sums of the chain that starts at the ordinary record `start`, whose
  // words are preceded by `level` letters. Each chain is walked once; a
  // chain met again is checked against the depth limit at its new level.
  Status walk_chain(std::uint32_t start, std::uint32_t level, ChainSums& out) {
    const std::uint8_t visit = visit_[start] & kVisitBits;
    if (visit == kOnPath) {
      return damaged("the chain at record " + std::to_string(start) +
                     " lies below itself: the trie loops");
    }
    if (visit == kDone) {
      out = sums_[slot(start)].unpack();
      if (level + out.height > kMaxWordLength) return too_long(start);
      return std::nullopt;
    }
    visit_[start] |= kOnPath;
    ++chains_;
    LetterSet seen;
    ChainSums sums;
    std::uint32_t length = 0;
    // Every record is ordinary (check_records keeps jumps out of chains),
    // so a letter repeats after at most 255 records: the walk ends.
    for (std::uint32_t i = start;; i = records_[i].link) {
      const TrieRecord& r = records_[i];
      visit_[i] |= kReached;
      if (!seen.insert(r.letter)) return letter_twice(start, i);
      ++length;
      chain_records_ += r.has_child() ? 2 : 1;
      if (level + 1 > kMaxWordLength) return too_long(i);
      std::uint32_t height = 1;
      ++sums.nodes;
      if (r.word_end()) ++sums.words;
      if (r.has_child()) {
        const std::uint32_t head = i + 1;
        visit_[head] |= kReached;
        const std::uint32_t child_start = records_[head].is_jump() ? records_[head].link : head;
        ChainSums below;
        if (Status s = walk_chain(child_start, level + 1, below)) return s;
        height += below.height;
        sums.words += below.words;
        sums.nodes += below.nodes;
      }
      sums.height = std::max(sums.height, height);
      if (sums.nodes > kMaxTrieNodes) {
        return damaged("the trie it spells has more than " + std::to_string(kMaxTrieNodes) +
                       " nodes, more than the compiler can build");
      }
      if (r.link == 0) break;
    }
    longest_chain_ = std::max(longest_chain_, length);
    visit_[start] = static_cast<std::uint8_t>((visit_[start] & ~kVisitBits) | kDone);
    sums_[slot(start)] = PackedSums(sums);
    out = sums;
    return std::nullopt;
  }

  // The chain at `start` holds the letter of record `again` a second time:
  // the record that held it first is found by walking the chain again.
  Status letter_twice(std::uint32_t start, std::uint32_t again) const {
    const std::uint8_t letter = records_[again].letter;
    std::uint32_t first = start;
    while (records_[first].letter != letter) first = records_[first].link;
    return damaged("the chain at record " + std::to_string(start) + " holds the letter " +
                   letter_text(letter) + " twice (records " + std::to_string(first) + " and " +
                   std::to_string(again) + ")");
  }

  static Status too_long(std::uint32_t at) {
    return damaged("a word longer than " + std::to_string(kMaxWordLength) +
                   " bytes, the most the compiler stores, runs through record " +
                   std::to_string(at));
  }

  const std::vector<TrieRecord>& records_;
  std::vector<std::uint8_t> visit_;  // Visit bits
  // 64 records' bits of starts_, and the chain starts before them.
  struct Starts {
    std::uint64_t bits;
    std::uint32_t before;
  };

  void mark_start(std::uint32_t i) { starts_[i >> 6].bits |= std::uint64_t{1} << (i & 63); }

  // The number of the chain start `i` among the chain starts.
  std::uint32_t slot(std::uint32_t i) const {
    const Starts& part = starts_[i >> 6];
    const std::uint64_t below = (std::uint64_t{1} << (i & 63)) - 1;
    return part.before + static_cast<std::uint32_t>(std::popcount(part.bits & below));
  }

  std::vector<Starts> starts_;
  std::vector<PackedSums> sums_;  // by slot()
  std::uint32_t chains_ = 0;
  std::uint32_t longest_chain_ = 0;
  // The records of every chain walked, counted as if its tail were its
  // own (see TrieShape::tail_saved_records).
  std::uint64_t chain_records_ = 0;
};

}  // namespace

Status analyse_shape(const std::vector<TrieRecord>& records, TrieShape& shape) {
  if (records.empty()) return Failure{kLookError, "the file is empty"};
  return ShapeWalk(records).run(shape);
}

}  // namespace triemill::look
