#include "look/trie_shape.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <string>

#include "common/little_endian.h"
#include "common/mapped_array.h"
#include "common/resident_memory.h"
#include "look/letter_text.h"
#include "look/look_exit.h"

#if defined(__SSE2__) && !defined(TRIEMILL_PORTABLE_PROOF)
#define TRIEMILL_PROOF_LANES
#include <immintrin.h>
#endif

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

// A bit for each letter of a chain: a-z a bit each, the other bytes
// sharing six bits.
constexpr std::array<std::uint32_t, 256> kLetterBits = [] {
  std::array<std::uint32_t, 256> bits{};
  for (int c = 0; c < 256; ++c) {
    bits[c] = std::uint32_t{1} << (c >= 'a' && c <= 'z' ? c - 'a' : 26 + c % 6);
  }
  return bits;
}();

// The check of a file as the compiler writes it, in two passes over the
// records. In such a file every record is reached once along the links:
// the root chain's head, the head of each next level right after its
// parent, and every other ordinary record as the alternative of exactly
// one record before it, which no jump is; a jump leads to a chain's head.
// The first pass, forward, decodes the records, checks what each holds on
// its own and beside the record before it (eight records at a time where
// the processor has AVX2, else four where it has SSE2), and classes it: a
// jump, a chain's head or an alternative. So each chain is its head and
// the records its links lead to, all further on, and the second pass adds
// up the sums of the chain after each record (the record and the members
// after it, with their next levels) from the last record back; only a
// jump leading back needs sums not there yet, and they are added up
// first, depth first. With kCheck false the same sums are added up over
// records decoded already with no check at all, the figures alone, for
// the bench build that leaves the check out: there an alternative may
// also lead back or be that of several records (chains that share their
// tails), and is added up first too.
template <bool kCheck>
class LayoutProof {
  // A record's class, a bit each: an ordinary record that is no head is an
  // alternative, kTaken once a record before it has it as its own.
  enum Class : std::uint8_t { kJump = 1, kHead = 2, kTaken = 4 };

 public:
  // The check of the `n` records at `data`, decoded into `to`.
  // `lanes`: records the first pass decodes at a time, 1, 4 or 8 (as the
  // build and the processor allow).
  LayoutProof(const std::uint8_t* data, std::uint32_t n, TrieRecord* to, unsigned lanes)
      : data_(data), n_(n), records_(to), to_(to), lanes_(lanes) {
    prepare();
  }
  // The sums alone of the `n` records at `records` (kCheck false).
  LayoutProof(const TrieRecord* records, std::uint32_t n)
      : data_(nullptr), n_(n), records_(records), to_(nullptr), lanes_(1) {
    prepare();
  }

  bool run(TrieShape& shape) {
    // A file not in the layout (with shared tails, or damaged) goes to the
    // full check soon: most faults at once, the rest within 4096 records.
    if (!classify()) return false;
    const Arrays at = arrays();
    const std::uint32_t n = n_;
    Tally tally;
    // Records [0, pos) still to be added up.
    for (std::uint32_t pos = n; pos > 0;) {
      const std::uint32_t begin = pos > 4096 ? pos - 4096 : 0;
      for (std::uint32_t i; (i = sweep_back(at, pos, begin, tally)) != kSwept;) {
        if (!add_up_slowly(at, i)) return false;
      }
      if (!tally.passed()) return false;
    }
    if (!slow_.passed()) return false;
    // Each record is a jump, a head or some record's alternative, and
    // there are as many alternatives as records name: so each is named once.
    if (kCheck &&
        (named_ != n - jumps_ - heads_ || std::memchr(at.classes + 1, 0, n - 1) != nullptr)) {
      return false;
    }
    const Suffix& root = at.sums[0];
    if (kCheck && root.height() > kMaxWordLength) return false;
    shape.depth = root.height();
    shape.words = root.words();
    shape.plain_records = root.nodes();
    shape.chains = heads_;
    shape.longest_chain = std::max(tally.longest, slow_.longest);
    shape.reached = n;
    if constexpr (!kCheck) {
      // Records of every chain with its own tail, and the records reached
      // (see TrieShape::tail_saved_records): apart only where tails are
      // shared, which the check refuses.
      std::uint64_t chain_records = 0;
      std::uint64_t own = 0;
      for (std::uint32_t i = 0; i < n; ++i) {
        if ((at.classes[i] & kJump) != 0) continue;
        own += at.records[i].has_child() ? 2 : 1;
        if ((at.classes[i] & kHead) != 0) chain_records += at.sums[i].letters();
      }
      shape.tail_saved_records = chain_records - own;
    } else {
      shape.tail_saved_records = 0;
    }
    return true;
  }

 private:
  // The sums of the chain after a record, itself included, in two words
  // that are added up as they are: the nodes (with jumps expanded) and
  // the words from bit 32; the letters, the members from bit 32 (11 bits)
  // and the height (the longest word suffix) from bit 43. The letters are
  // kLetterBits of each member for the check; for the figures alone the
  // members instead, counted twice when they have a next level. No field
  // reaches the next while the checks pass (nor in a sound file): a chain
  // of distinct letters has fewer than 2^11 members, and a path through
  // the records (which never loops) fewer than 2^21.
  struct Suffix {
    std::uint64_t counts;
    std::uint64_t shape;

    std::uint32_t nodes() const { return static_cast<std::uint32_t>(counts); }
    std::uint32_t words() const { return static_cast<std::uint32_t>(counts >> 32); }
    std::uint32_t letters() const { return static_cast<std::uint32_t>(shape); }
    std::uint32_t length() const { return static_cast<std::uint32_t>(shape >> 32) & 0x7FF; }
    std::uint32_t height() const { return static_cast<std::uint32_t>(shape >> 43); }
  };
  static_assert(kMaxRecords < (std::uint32_t{1} << 21));
  static constexpr std::uint64_t kMember = std::uint64_t{1} << 32;
  static constexpr std::uint64_t kBelowHeight = (std::uint64_t{1} << 43) - 1;

  // Whether every sum added up passed its checks: the letters and the
  // links, and the nodes of each (checked as it was reached, before it
  // could grow and wrap); and the longest chain seen. (No word suffix is
  // longer than the root's, which reaches every record.)
  struct Tally {
    // Or-ed together: the nodes of each sum (up to kMaxTrieNodes: below
    // bit 27), and a failed check's bit from 27 up.
    std::uint32_t excess = 0;
    std::uint32_t longest = 0;

    static constexpr int kFaultBits = 27;
    static constexpr std::uint32_t kNodeSlack =
        (std::uint32_t{1} << kFaultBits) - 1 - static_cast<std::uint32_t>(kMaxTrieNodes);
    static_assert(kMaxTrieNodes < (std::uint32_t{1} << kFaultBits));
    // A fault when any bit of (class bits) `bits` is set.
    void fault_if(unsigned bits) { excess |= bits << 29; }
    void add(std::uint32_t nodes, std::uint32_t length) {
      if constexpr (kCheck) excess |= nodes + kNodeSlack;
      longest = std::max(longest, length);
    }
    bool passed() const { return excess >> kFaultBits == 0; }
  };

  static constexpr std::uint32_t kSwept = ~std::uint32_t{0};

  // The arrays the passes index, in locals that writes through them cannot
  // change.
  struct Arrays {
    const TrieRecord* records;
    std::uint8_t* classes;
    Suffix* sums;
  };
  Arrays arrays() { return {records_, class_.data(), after_.data()}; }

  enum State : std::uint8_t { kNew, kBusy, kReady };

  void prepare() {
    // Room for every record's sums, all zeros: the root's stays empty
    // until it is added up last. Mapped as it is written (in huge pages
    // when large, which the pass, reading it all over, needs), so that a
    // file the pass soon gives up on costs few pages.
    after_.reserve(n_);
    // The classes, all written by the first pass (and one more after the
    // last record, 0): made resident in one call, not faulted in a page at
    // a time.
    class_.reserve(std::size_t{n_} + 1);
    populate(class_.data(), class_.data() + n_ + 1);
  }

  // The first pass: every record classed (and, for the check, decoded and
  // checked on its own and beside the record before). False at a fault.
  bool classify() {
    // Whether the record before is ordinary and has a next level; record
    // 0 is the root chain's head.
    bool parent_before = true;
    std::uint32_t faults = 0;
    std::uint32_t i = 0;
#if defined(TRIEMILL_PROOF_LANES)
    if constexpr (kCheck) {
      if (lanes_ >= 8) i = classify_eights(parent_before, faults);
      if (lanes_ >= 4) i = classify_fours(i, parent_before, faults);
    }
#endif
    for (; i < n_; ++i) class_[i] = classify_one(i, parent_before, faults);
    // No jump first, and no next level beyond the end of the file.
    if constexpr (kCheck) {
      faults |= (records_[0].is_jump() ? 1 : 0) | (parent_before ? 1 : 0);
      // Record 0, the root chain's head, is no jump's (a jump's link is
      // not 0), and stands for no alternative in the records without one.
      class_[0] = 0;
    }
    return faults == 0;
  }

  // The class of record `i`, given whether the record before is a parent
  // (then whether `i` is); for the check, its faults added to `faults`.
  std::uint8_t classify_one(std::uint32_t i, bool& parent_before, std::uint32_t& faults) {
    TrieRecord r;
    if constexpr (kCheck) {
      const std::uint32_t word = load_le32(data_ + std::size_t{i} * TrieRecord::kEncodedLength);
      r = {record_word_letter(word), record_word_flags(word), record_word_link(word)};
      to_[i] = r;
      // A jump has a link, no flags but NO_CHILD, and a parent before it;
      // an alternative comes after its record.
      const bool jump_fault = r.link == 0 || r.flags != NO_CHILD || !parent_before;
      const bool back = r.link != 0 && r.link <= i;
      faults |= (r.has_unknown_flags() ? 1 : 0) | (impossible_letter(r.letter) ? 1 : 0) |
                (r.link >= n_ ? 1 : 0) | ((r.is_jump() ? jump_fault : back) ? 1 : 0);
    } else {
      r = records_[i];
    }
    const bool jump = r.is_jump();
    const bool head = !jump && parent_before;
    jumps_ += jump ? 1 : 0;
    heads_ += head ? 1 : 0;
    named_ += !jump && r.link != 0 ? 1 : 0;
    parent_before = !jump && r.has_child();
    return jump ? kJump : head ? kHead : 0;
  }

#if defined(TRIEMILL_PROOF_LANES)
  // classify_one for the records from `begin` while four are left, four at
  // a time, one in each lane: returns where it stopped. The check alone.
  std::uint32_t classify_fours(std::uint32_t begin, bool& parent_before, std::uint32_t& faults) {
    static_assert(sizeof(TrieRecord) == 8 && offsetof(TrieRecord, flags) == 1 &&
                  offsetof(TrieRecord, link) == 4);
    const auto all = [](int v) { return _mm_set1_epi32(v); };
    const __m128i zero = _mm_setzero_si128();
    const __m128i ones = all(-1);
    const __m128i last = all(static_cast<int>(n_) - 1);
    __m128i found = zero;
    __m128i jumps = zero;
    __m128i heads = zero;
    __m128i named = zero;
    std::uint32_t i = begin;
    // i + k in lane k.
    __m128i at = _mm_add_epi32(_mm_set_epi32(3, 2, 1, 0), all(static_cast<int>(i)));
    // Lane 3: whether the record before the four is a parent.
    __m128i parents = _mm_set_epi32(parent_before ? -1 : 0, 0, 0, 0);
    for (; i + 4 <= n_; i += 4) {
      const __m128i word = _mm_loadu_si128(
          reinterpret_cast<const __m128i*>(data_ + std::size_t{i} * TrieRecord::kEncodedLength));
      const __m128i letter = _mm_and_si128(word, all(0xFF));
      const __m128i link = _mm_or_si128(_mm_srli_epi32(word, 16),
                                        _mm_slli_epi32(_mm_and_si128(word, all(0xF00)), 8));
      const __m128i jump = _mm_cmpeq_epi32(letter, zero);
      // Lane k: whether record i + k is a parent, and the record before it.
      const __m128i parent =
          _mm_andnot_si128(jump, _mm_cmpeq_epi32(_mm_and_si128(word, all(0x2000)), zero));
      const __m128i before = _mm_or_si128(_mm_slli_si128(parent, 4), _mm_srli_si128(parents, 12));
      parents = parent;
      // The flags of bits 6 and 7, a letter no word holds, a link beyond
      // the file.
      __m128i fault = _mm_and_si128(word, all(0xC000));
      fault = _mm_or_si128(fault, _mm_andnot_si128(_mm_cmpgt_epi32(letter, all('Z')),
                                                   _mm_cmpgt_epi32(letter, all('A' - 1))));
      for (const int c : {int{'\n'}, int{'\r'}, int{kEndOfText}}) {
        fault = _mm_or_si128(fault, _mm_cmpeq_epi32(letter, all(c)));
      }
      fault = _mm_or_si128(fault, _mm_cmpgt_epi32(link, last));
      const __m128i jump_fault = _mm_or_si128(
          _mm_or_si128(_mm_cmpeq_epi32(link, zero), _mm_andnot_si128(before, ones)),
          _mm_andnot_si128(_mm_cmpeq_epi32(_mm_and_si128(word, all(0xF000)), all(NO_CHILD << 8)),
                           ones));
      found = _mm_or_si128(found, _mm_or_si128(fault, _mm_and_si128(jump, jump_fault)));
      const __m128i head = _mm_andnot_si128(jump, before);
      jumps = _mm_sub_epi32(jumps, jump);
      heads = _mm_sub_epi32(heads, head);
      // Ordinary records with an alternative, which comes after them.
      const __m128i alternative =
          _mm_andnot_si128(_mm_or_si128(jump, _mm_cmpeq_epi32(link, zero)), ones);
      found = _mm_or_si128(found, _mm_andnot_si128(_mm_cmpgt_epi32(link, at), alternative));
      at = _mm_add_epi32(at, all(4));
      named = _mm_sub_epi32(named, alternative);
      const __m128i c =
          _mm_or_si128(_mm_and_si128(jump, all(kJump)), _mm_and_si128(head, all(kHead)));
      const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(c, zero), zero);
      const auto four = static_cast<std::uint32_t>(_mm_cvtsi128_si32(bytes));
      std::memcpy(&class_[i], &four, sizeof four);
      // The records as TrieRecord lays them out: letter and flags, link.
      const __m128i low = _mm_and_si128(word, all(0xF0FF));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to_ + i), _mm_unpacklo_epi32(low, link));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to_ + i + 2), _mm_unpackhi_epi32(low, link));
    }
    parent_before = _mm_cvtsi128_si32(_mm_srli_si128(parents, 12)) != 0;
    faults |= _mm_movemask_epi8(_mm_cmpeq_epi32(found, zero)) != 0xFFFF ? 1 : 0;
    alignas(16) std::array<std::uint32_t, 4> lanes;
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes.data()), jumps);
    for (const std::uint32_t v : lanes) jumps_ += v;
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes.data()), heads);
    for (const std::uint32_t v : lanes) heads_ += v;
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes.data()), named);
    for (const std::uint32_t v : lanes) named_ += v;
    return i;
  }

  // classify_fours eight records at a time, where the processor has AVX2.
  [[gnu::target("avx2")]] std::uint32_t classify_eights(bool& parent_before,
                                                        std::uint32_t& faults) {
    // In locals: the stores through `to` and `classes` could change any
    // member.
    const std::uint8_t* const data = data_;
    TrieRecord* const to = to_;
    std::uint8_t* const classes = class_.data();
    const std::uint32_t n = n_;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i last = _mm256_set1_epi32(static_cast<int>(n) - 1);
    // Bit c of the first: c is a line feed, a carriage return or the end
    // of text; of the second: c + 'A' is a capital (a shift by 32 or more
    // gives 0).
    static_assert('\n' < 32 && '\r' < 32 && kEndOfText < 32);
    const __m256i controls =
        _mm256_set1_epi32(1 << '\n' | 1 << '\r' | 1 << static_cast<int>(kEndOfText));
    const __m256i capitals = _mm256_set1_epi32((1 << 26) - 1);
    // Lane k from lane k - 1, lane 0 from lane 7.
    const __m256i turn = _mm256_set_epi32(6, 5, 4, 3, 2, 1, 0, 7);
    __m256i found = zero;
    __m256i jumps = zero;
    __m256i heads = zero;
    __m256i named = zero;
    __m256i at = _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0);  // i + k in lane k
    // Lane 7: whether the record before the eight is a parent.
    __m256i parents = _mm256_set1_epi32(parent_before ? -1 : 0);
    std::uint32_t i = 0;
    for (; i + 8 <= n; i += 8) {
      const __m256i word = _mm256_loadu_si256(
          reinterpret_cast<const __m256i*>(data + std::size_t{i} * TrieRecord::kEncodedLength));
      const __m256i letter = _mm256_srli_epi32(_mm256_slli_epi32(word, 24), 24);
      const __m256i link = _mm256_or_si256(
          _mm256_srli_epi32(word, 16),
          _mm256_slli_epi32(_mm256_srli_epi32(_mm256_slli_epi32(word, 20), 28), 16));
      const __m256i jump = _mm256_cmpeq_epi32(letter, zero);
      const __m256i link_zero = _mm256_cmpeq_epi32(link, zero);
      const __m256i flags = _mm256_srli_epi32(_mm256_slli_epi32(word, 16), 28);  // bits 12-15
      // Lane k: whether record i + k is a parent (ordinary, NO_CHILD
      // clear), and the record before it.
      const __m256i no_child = _mm256_srai_epi32(_mm256_slli_epi32(word, 18), 31);  // bit 13
      const __m256i parent =
          _mm256_andnot_si256(_mm256_or_si256(jump, no_child), _mm256_cmpeq_epi32(zero, zero));
      const __m256i before = _mm256_blend_epi32(_mm256_permutevar8x32_epi32(parent, turn),
                                                _mm256_permutevar8x32_epi32(parents, turn), 1);
      parents = parent;
      // The flags of bits 6 and 7, a letter no word holds, a link beyond
      // the file.
      __m256i fault = _mm256_or_si256(
          _mm256_srli_epi32(flags, 2),
          _mm256_slli_epi32(
              _mm256_or_si256(
                  _mm256_srlv_epi32(controls, letter),
                  _mm256_srlv_epi32(capitals, _mm256_sub_epi32(letter, _mm256_set1_epi32('A')))),
              31));
      fault = _mm256_or_si256(fault, _mm256_cmpgt_epi32(link, last));
      // A jump with a link, NO_CHILD alone and a parent before it.
      const __m256i sound_jump = _mm256_andnot_si256(
          link_zero,
          _mm256_and_si256(before, _mm256_cmpeq_epi32(flags, _mm256_set1_epi32(NO_CHILD >> 4))));
      fault = _mm256_or_si256(fault, _mm256_andnot_si256(sound_jump, jump));
      // Ordinary records with an alternative, which comes after them.
      const __m256i alternative =
          _mm256_andnot_si256(_mm256_or_si256(jump, link_zero), _mm256_cmpeq_epi32(zero, zero));
      fault =
          _mm256_or_si256(fault, _mm256_andnot_si256(_mm256_cmpgt_epi32(link, at), alternative));
      found = _mm256_or_si256(found, fault);
      at = _mm256_add_epi32(at, _mm256_set1_epi32(8));
      const __m256i head = _mm256_andnot_si256(jump, before);
      jumps = _mm256_sub_epi32(jumps, jump);
      heads = _mm256_sub_epi32(heads, head);
      named = _mm256_sub_epi32(named, alternative);
      // The classes, a byte each: jump bit 0 and head bit 1 of each lane's
      // byte 0, the lanes' bytes 0 gathered in the low 8 bytes.
      const __m256i c = _mm256_or_si256(_mm256_srli_epi32(jump, 31),
                                        _mm256_slli_epi32(_mm256_srli_epi32(head, 31), 1));
      static_assert(kJump == 1 && kHead == 2);
      const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(c, zero), zero);
      const __m256i eight =
          _mm256_permutevar8x32_epi32(bytes, _mm256_set_epi32(0, 0, 0, 0, 0, 0, 4, 0));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(classes + i), _mm256_castsi256_si128(eight));
      // The records as TrieRecord lays them out: letter and flags, link.
      const __m256i low = _mm256_and_si256(word, _mm256_set1_epi32(0xF0FF));
      const __m256i first = _mm256_unpacklo_epi32(low, link);   // records 0, 1, 4, 5
      const __m256i second = _mm256_unpackhi_epi32(low, link);  // 2, 3, 6, 7
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i),
                          _mm256_permute2x128_si256(first, second, 0x20));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i + 4),
                          _mm256_permute2x128_si256(first, second, 0x31));
    }
    parent_before = _mm256_extract_epi32(parents, 7) != 0;
    faults |= _mm256_testz_si256(found, found) ? 0 : 1;
    jumps_ += lane_sum(jumps);
    heads_ += lane_sum(heads);
    named_ += lane_sum(named);
    return i;
  }

  [[gnu::target("avx2")]] static std::uint32_t lane_sum(__m256i v) {
    const __m128i four = _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    const __m128i two = _mm_add_epi32(four, _mm_shuffle_epi32(four, 0x4E));
    return static_cast<std::uint32_t>(
        _mm_cvtsi128_si32(_mm_add_epi32(two, _mm_shuffle_epi32(two, 0xB1))));
  }
#endif

  // The second pass over the records [0, `pos`) back to `begin` (or one
  // before: the parent of a jump there), `pos` and the tally in locals
  // (the writes of the classes, bytes, could touch anything in memory):
  // the sums after each ordinary record, its checks against the records
  // after it, until a record whose next level is a jump back or whose
  // letter a member after it may hold, which add_up_slowly takes. Returns
  // that record, then the first not added up, or kSwept at `begin`. Each
  // jump is taken with its parent, the record before it.
  [[gnu::noinline]] std::uint32_t sweep_back(const Arrays& arrays, std::uint32_t& pos,
                                             std::uint32_t begin, Tally& sums) const {
    const Arrays at = arrays;
    Tally tally = sums;
    std::uint32_t stop = kSwept;
    std::uint32_t at_pos = pos;
    while (at_pos > begin) {
      // The record before `at_pos`, or before the jump there: ordinary, and
      // the head of its next level (if any) the record after it or where
      // the jump leads.
      std::uint32_t i = at_pos - 1;
      const std::uint32_t jump = at.classes[i] & kJump;
      const std::uint32_t link = at.records[i].link;  // read either way: no branch
      const std::uint32_t head = jump != 0 ? link : at_pos;
      i -= jump;
      at_pos = i;
      const TrieRecord r = at.records[i];
      // 0 for none (the sums after record 0 are zeros until the last).
      const std::uint32_t rest = r.link;
      const std::uint32_t has_child = r.has_child() ? ~std::uint32_t{0} : 0;
      const std::uint32_t child = head & has_child;
      if constexpr (kCheck) {
        // Every record after i is classed: the next level's head is one
        // (after a parent, the record after it is, unless a jump), and
        // the alternative (after i: the first pass saw) is neither a head
        // nor a jump. That every alternative is some record's is seen at
        // the end.
        tally.fault_if(~at.classes[head] & kHead & has_child);
        const std::uint8_t c = at.classes[rest];
        tally.fault_if(c & (kJump | kHead));
        at.classes[rest] = static_cast<std::uint8_t>(c | kTaken);
      }
      // Added up first and tallied (from sums not there yet, they are no
      // more than they will be), but kept only past a stop, which leaves
      // them to add_up_slowly.
      bool again = child - 1 < i || (!kCheck && rest - 1 < i);
      const Suffix s = sum_after(at, r, child, rest, again, tally);
      if (again) {
        stop = i;
        break;
      }
      at.sums[i] = s;
    }
    sums = tally;
    pos = at_pos;
    return stop;
  }

  // The record `i` that sweep_back stopped at, its checks made.
  [[gnu::noinline]] bool add_up_slowly(const Arrays& at, std::uint32_t i) {
    const TrieRecord& r = at.records[i];
    std::uint32_t child = 0;
    if (r.has_child()) {
      child = next_level(i);
      if (child == 0) return false;  // refused already
    }
    if (child - 1 < i || (!kCheck && r.link - 1 < i)) return add_up_first(i);
    add_up(at, i, r, child, r.link, slow_);
    return true;
  }

  // The head of the next level of the parent `x`: the record after it or,
  // when that is a jump, where it leads if that is a chain's head; else 0.
  std::uint32_t next_level(std::uint32_t x) const {
    if (x + 1 >= n_) return 0;
    const TrieRecord& after = records_[x + 1];
    if (!after.is_jump()) return x + 1;
    const std::uint32_t t = after.link;
    return t != 0 && t < n_ && (class_[t] & kHead) != 0 ? t : 0;
  }

  // The sums after the ordinary record `r`, from those after its next
  // level's head `child` and after its alternative `rest` (0: none), added
  // to `tally`. `again` also set when a member after it may hold its
  // letter.
  static Suffix sum_after(const Arrays& at, TrieRecord r, std::uint32_t child, std::uint32_t rest,
                          bool& again, Tally& tally) {
    const Suffix& down = at.sums[child];
    const Suffix& next = at.sums[rest];
    const std::uint64_t counts = down.counts + next.counts + 1 +
                                 (static_cast<std::uint64_t>(r.flags & WORD_END) << (32 - 4));
    static_assert(WORD_END == 1 << 4);
    const std::uint32_t height = std::max(down.height() + 1, next.height());
    std::uint64_t shape = (next.shape + kMember) & kBelowHeight;
    if constexpr (kCheck) {
      const std::uint32_t bit = kLetterBits[r.letter];
      again |= (next.letters() & bit) != 0;
      shape |= bit;
    } else {
      shape += r.has_child() ? 2 : 1;
    }
    tally.add(static_cast<std::uint32_t>(counts), next.length() + 1);
    return {counts, shape | std::uint64_t{height} << 43};
  }

  // The sums after the ordinary record `i`, its letter checked against the
  // members after it.
  void add_up(const Arrays& at, std::uint32_t i, TrieRecord r, std::uint32_t child,
              std::uint32_t rest, Tally& tally) const {
    bool again = false;
    at.sums[i] = sum_after(at, r, child, rest, again, tally);
    if (again && letter_again(r)) tally.fault_if(kHead);
  }

  // Whether a member after `r` in its chain holds its letter (the links
  // lead forward, so the walk ends).
  [[gnu::noinline]] bool letter_again(TrieRecord r) const {
    for (std::uint32_t x = r.link; x != 0 && x < n_;) {
      const TrieRecord& m = records_[x];
      if (m.letter == r.letter) return true;
      if (m.link <= x) return false;  // no file this walk accepts
      x = m.link;
    }
    return false;
  }

  // add_up(i) when the jump below `i` leads back: first the sums it needs
  // that are not there yet, depth first (all after `i` are). False at a
  // loop or a record that the pass, on reaching it, will refuse.
  [[gnu::noinline]] bool add_up_first(std::uint32_t i) {
    if (state_.empty()) state_.assign(n_, kNew);
    stack_.clear();
    stack_.push_back(i);
    state_[i] = kBusy;
    while (!stack_.empty()) {
      const std::uint32_t x = stack_.back();
      const TrieRecord& r = records_[x];
      std::uint32_t child = 0;
      if (r.has_child()) {
        child = next_level(x);
        if (child == 0) return false;
      }
      if (r.link != 0 && (r.link >= n_ || records_[r.link].is_jump())) return false;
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
      add_up(arrays(), x, r, child, r.link, slow_);
      state_[x] = kReady;
      stack_.pop_back();
    }
    return true;
  }

  const std::uint8_t* data_;
  std::uint32_t n_;
  const TrieRecord* records_;  // decoded by the first pass for the check
  TrieRecord* to_;
  unsigned lanes_;                   // records the first pass decodes at a time
  MappedArray<std::uint8_t> class_;  // Class bits, by record (zeros at first)
  std::uint32_t jumps_ = 0;
  std::uint32_t heads_ = 0;
  std::uint32_t named_ = 0;  // alternatives named by ordinary records
  // By record, once added up (within its room, which reads as zeros).
  MappedArray<Suffix> after_;
  std::vector<State> state_;  // by record, once a jump leads back
  std::vector<std::uint32_t> stack_;
  Tally slow_;  // of the sums added up by add_up_slowly
};

}  // namespace

bool prove_written_layout(const std::uint8_t* data, std::uint32_t n,
                          std::vector<TrieRecord>& records, TrieShape& shape,
                          const ProofWork& work) {
  // Made resident in one call, not faulted in a page at a time.
  records.clear();
  records.reserve(n);
  populate(records.data(), records.data() + n);
  records.resize(n);
  unsigned lanes = 1;
#if defined(TRIEMILL_PROOF_LANES)
  lanes = __builtin_cpu_supports("avx2") ? 8 : 4;
  if (work.lanes != 0) lanes = std::min(lanes, work.lanes);
#else
  (void)work;
#endif
  return LayoutProof<true>(data, n, records.data(), lanes).run(shape);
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
