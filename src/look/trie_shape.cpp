#include "look/trie_shape.h"

#include <algorithm>
#include <array>
#include <bit>
#include <string>

#include "common/little_endian.h"
#include "common/mapped_array.h"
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

// The check of a file as the compiler writes it, in one pass over the
// bytes from the last record back. In such a file every record is reached
// once along the links: the root chain's head, the head of each next level
// right after its parent, and every other ordinary record as the
// alternative of exactly one record before it, which no jump is; a jump
// leads to a chain's head. So each chain is its head and the records its
// links lead to, all further on, and the sums of the chain after each
// record (the record and the members after it, with their next levels)
// add up from the last record back; only a jump leading back needs sums
// not there yet, and they are added up first, depth first. With kCheck
// false the same sums are added up over records decoded already with no
// check at all, the figures alone, for the bench build that leaves the
// check out: there an alternative may also lead back or be that of
// several records (chains that share their tails), and is added up
// first too.
template <bool kCheck>
class LayoutProof {
  // What a record is, kept with its sums where the links lead.
  enum Role : std::uint8_t { kJump, kAlternative, kHead };

 public:
  // The check of the `n` records at `data`, decoded into `to`.
  LayoutProof(const std::uint8_t* data, std::uint32_t n, TrieRecord* to)
      : data_(data), n_(n), to_(to), decoded_(to), linked_(n / 64 + 1, 0) {
    prepare();
  }
  // The sums alone of the `n` records at `records` (kCheck false).
  LayoutProof(const TrieRecord* records, std::uint32_t n)
      : data_(nullptr), n_(n), to_(nullptr), decoded_(records) {
    prepare();
  }

  bool run(TrieShape& shape) {
    std::uint32_t ordinary = 0;
    std::uint32_t heads = 0;
    std::uint32_t links = 0;
    // Records of every chain with its own tail, and the records reached
    // (see TrieShape::tail_saved_records): apart only where tails are
    // shared, which the check refuses.
    std::uint64_t chain_records = 0;
    std::uint64_t own = 0;
    // Kept here, where the writes of the records' bytes cannot touch them
    // (else each would be read and written again through memory after
    // every such write, one step waiting for the one before).
    bool fine = true;
    std::uint32_t longest = 0;
    const auto require = [&fine](bool ok) {
      if constexpr (kCheck) fine &= ok;
    };
    for (std::uint32_t i = n_; i-- > 0;) {
      // A file not in the layout (with shared tails, or damaged) goes to
      // the full check soon.
      if ((i & 4095) == 0 && !fine) return false;
      const TrieRecord r = at(i);
      if constexpr (kCheck) to_[i] = r;
      const std::uint8_t k = kind_[r.letter];
      require(!r.has_unknown_flags() && k != 1 && r.link < n_);
      // Whether the record before is ordinary and has a next level.
      const bool after_parent = i > 0 && is_parent(at(i - 1));
      if (k == 2) {
        require(r.link != 0 && r.flags == NO_CHILD && after_parent);
        after_[i].role = kJump;
        continue;
      }
      ++ordinary;
      const bool head = i == 0 || after_parent;
      heads += head ? 1 : 0;
      std::uint32_t rest = r.link;
      if (kCheck && r.link != 0) {
        // Every record after i has its role: the alternative is neither a
        // head nor a jump.
        ++links;
        rest = r.link > i && r.link < n_ && after_[r.link].role == kAlternative ? r.link : 0;
        require(rest != 0 && !test(linked_, rest));
        set(linked_, rest);
      }
      std::uint32_t child = 0;
      if (r.has_child()) {
        child = i + 1 < n_ ? i + 1 : 0;
        if (child != 0 && decoded_[child].is_jump()) {
          const std::uint32_t t = decoded_[child].link;
          if constexpr (kCheck) {
            child = t > i + 1 && t < n_ ? (after_[t].role == kHead ? t : 0) : jump_target(t);
          } else {
            child = t;
          }
        }
        require(child != 0);
      }
      if ((child != 0 && child <= i) || (!kCheck && rest != 0 && rest <= i)) {
        if (!add_up_first(i)) return false;
      } else {
        add_up(i, r, child, rest, fine, longest);
      }
      after_[i].role = head ? kHead : kAlternative;
      if constexpr (!kCheck) {
        own += r.has_child() ? 2 : 1;
        if (head) chain_records += after_[i].letters;
      }
    }
    // Each alternative is a different record that is not a head: so every
    // ordinary record but the heads is one.
    if (!fine || !fine_ || (kCheck && links != ordinary - heads)) return false;
    const Suffix& root = after_[0];
    shape.depth = root.height;
    shape.words = root.words;
    shape.plain_records = root.nodes;
    shape.chains = heads;
    shape.longest_chain = std::max(longest, longest_);
    shape.reached = n_;
    shape.tail_saved_records = chain_records - own;
    return true;
  }

 private:
  void prepare() {
    // Room for every record's sums, all zeros: the root's stays empty
    // until it is added up last. Mapped as it is written (in huge pages
    // when large, which the pass, reading it all over, needs), so that a
    // file the pass soon gives up on costs few pages.
    after_.reserve(n_);
    for (int c = 0; c < 256; ++c) {
      const auto letter = static_cast<std::uint8_t>(c);
      kind_[c] = impossible_letter(letter) ? 1 : 0;
      // a-z a bit each, the rest shared among six bits.
      letter_bit_[c] = std::uint32_t{1}
                       << (letter >= 'a' && letter <= 'z' ? letter - 'a' : 26 + letter % 6);
    }
    kind_[0] = 2;
  }

  // The sums of the chain after a record, itself included.
  struct Suffix {
    std::uint32_t nodes;
    std::uint32_t words;
    // letter_bit_ of each member for the check; for the figures alone the
    // members instead, counted twice when they have a next level.
    std::uint32_t letters;
    std::uint8_t height;
    Role role;             // of the record itself
    std::uint16_t length;  // members
  };

  enum State : std::uint8_t { kNew, kBusy, kReady };

  void require(bool ok) {
    if constexpr (kCheck) fine_ &= ok;
  }
  static void set(std::vector<std::uint64_t>& bits, std::uint32_t i) {
    bits[i >> 6] |= std::uint64_t{1} << (i & 63);
  }
  static bool test(const std::vector<std::uint64_t>& bits, std::uint32_t i) {
    return (bits[i >> 6] >> (i & 63) & 1) != 0;
  }
  static bool is_parent(const TrieRecord& r) { return !r.is_jump() && r.has_child(); }

  // Record i: decoded from the bytes, or as decoded already.
  TrieRecord at(std::uint32_t i) const {
    if constexpr (!kCheck) return decoded_[i];
    const std::uint32_t word = load_le32(data_ + std::size_t{i} * TrieRecord::kEncodedLength);
    TrieRecord r;
    r.letter = record_word_letter(word);
    r.flags = record_word_flags(word);
    r.link = record_word_link(word);
    return r;
  }

  // Where a jump with link `t` leads when that is a chain's head, else 0.
  std::uint32_t jump_target(std::uint32_t t) const {
    return t != 0 && t < n_ && !at(t).is_jump() && is_parent(at(t - 1)) ? t : 0;
  }

  // The sums after the ordinary record `i`, from those after its next
  // level's head `child` and after its alternative `rest` (0: none).
  // `fine` and `longest` as fine_ and longest_ (the pass keeps its own).
  void add_up(std::uint32_t i, const TrieRecord& r, std::uint32_t child, std::uint32_t rest,
              bool& fine, std::uint32_t& longest) {
    const Suffix& down = after_[child];
    const Suffix& next = after_[rest];
    Suffix s;
    if constexpr (kCheck) {
      const std::uint32_t bit = letter_bit_[r.letter];
      if ((next.letters & bit) != 0) fine &= !letter_again(r);
      s.letters = bit | next.letters;
    } else {
      s.letters = next.letters + (r.has_child() ? 2 : 1);
    }
    s.nodes = 1 + down.nodes + next.nodes;
    s.words = (r.word_end() ? 1 : 0) + down.words + next.words;
    s.height = static_cast<std::uint8_t>(std::max(down.height + 1, int{next.height}));
    s.role = kAlternative;
    s.length = static_cast<std::uint16_t>(next.length + 1);
    if constexpr (kCheck) fine &= s.height <= kMaxWordLength && s.nodes <= kMaxTrieNodes;
    longest = std::max<std::uint32_t>(longest, s.length);
    after_[i] = s;
  }

  // Whether a member after `r` in its chain holds its letter (the links
  // lead forward, so the walk ends).
  bool letter_again(const TrieRecord& r) const {
    for (std::uint32_t x = r.link; x != 0 && x < n_;) {
      const TrieRecord m = at(x);
      if (m.letter == r.letter) return true;
      if (m.link <= x) return false;  // no file this walk accepts
      x = m.link;
    }
    return false;
  }

  // add_up(i) when the jump below `i` leads back: first the sums it needs
  // that are not there yet, depth first (all after `i` are). False at a
  // loop or a record that the pass, on reaching it, will refuse.
  bool add_up_first(std::uint32_t i) {
    if (state_.empty()) state_.assign(n_, kNew);
    stack_.clear();
    stack_.push_back(i);
    state_[i] = kBusy;
    while (!stack_.empty()) {
      const std::uint32_t x = stack_.back();
      const TrieRecord r = at(x);
      std::uint32_t child = 0;
      if (r.has_child()) {
        if (x + 1 >= n_) return false;
        const TrieRecord head = at(x + 1);
        child = head.is_jump() ? jump_target(head.link) : x + 1;
        if (child == 0) return false;
      }
      if (r.link != 0 && (r.link >= n_ || at(r.link).is_jump())) return false;
      bool ready = true;
      for (const std::uint32_t y : {child, r.link}) {
        if (y == 0 || y > i || state_[y] == kReady) continue;
        if (state_[y] == kBusy) return false;  // a loop
        state_[y] = kBusy;
        stack_.push_back(y);
        ready = false;
        break;
      }
      if (!ready) continue;
      add_up(x, r, child, r.link, fine_, longest_);
      state_[x] = kReady;
      stack_.pop_back();
    }
    return true;
  }

  const std::uint8_t* data_;
  std::uint32_t n_;
  TrieRecord* to_;
  const TrieRecord* decoded_;          // records i + 1 on, once the pass is at i
  std::vector<std::uint64_t> linked_;  // a bit for each alternative
  // By record, once added up (within its room, which reads as zeros).
  MappedArray<Suffix> after_;
  std::vector<State> state_;  // by record, once a jump leads back
  std::vector<std::uint32_t> stack_;
  std::array<std::uint8_t, 256> kind_{};  // 1: no word holds it, 2: a jump's
  std::array<std::uint32_t, 256> letter_bit_{};
  std::uint32_t longest_ = 0;
  bool fine_ = true;
};

}  // namespace

bool prove_written_layout(const std::uint8_t* data, std::uint32_t n,
                          std::vector<TrieRecord>& records, TrieShape& shape) {
  // Made resident in one call, not faulted in a page at a time.
  records.clear();
  records.reserve(n);
  populate(records.data(), records.data() + n);
  records.resize(n);
  return LayoutProof<true>(data, n, records.data()).run(shape);
}

#ifdef TRIEMILL_UNCHECKED_LOAD
TrieShape unchecked_shape(const std::vector<TrieRecord>& records) {
  TrieShape shape;
  const auto n = static_cast<std::uint32_t>(records.size());
  LayoutProof<false>(records.data(), n).run(shape);
  return shape;
}
#endif

Status analyse_shape(const std::vector<TrieRecord>& records, TrieShape& shape) {
  if (records.empty()) return Failure{kLookError, "the file is empty"};
  return ShapeWalk(records).run(shape);
}

}  // namespace triemill::look
