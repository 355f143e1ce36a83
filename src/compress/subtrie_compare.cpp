#include "compress/subtrie_compare.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <new>
#include <utility>
#include <vector>

#include "common/limits.h"
#include "common/resident_memory.h"
#include "compress/probe_table.h"

namespace triemill {

namespace {

// A chain's signature is its members' words in increasing order, one word
// for each unit that is not a jump: the letter in bits 28 to 35, the word
// end in bit 27 and the class of the child chain in the low 27 bits (every
// class number is below the unit count). A word is never 0: its letter is
// not.
constexpr int kClassBits = PackedNumbers::kMaxBits;
static_assert(kMaxLargeUnitIndex < (std::int32_t{1} << kClassBits));
constexpr std::uint64_t kClassMask = (std::uint64_t{1} << kClassBits) - 1;
constexpr int kLetterAndEndBits = 9;

// The classes are at most about 16 % of the units on ordinary lists (the
// shares measured are in bench/RESULTS.md): the table is sized for 16 % at
// once, up to kMostExpectedClasses. The classes grow more slowly than the
// units: the largest lists have at most about 200,000 (polish, 7.9 million
// units, has 177,846: 2.2 %), and a table sized for 16 % of them would
// fill mostly empty pages; one that needs more doubles.
constexpr std::size_t kMostExpectedClasses = std::size_t{1} << 18;
// The bits of a class number that a store starts with: every class below
// kMostExpectedClasses fits.
constexpr int kStartBits = std::bit_width(kMostExpectedClasses - 1);

std::size_t expected_classes(std::int32_t units) {
  return std::min(static_cast<std::size_t>(units) * 4 / 25 + 64, kMostExpectedClasses);
}

// The classes of the chain heads met so far, as long as they are wanted:
// either every head's by unit index, or those of the heads whose parent's
// chain has not been numbered yet, on a stack. On a list read in order the
// heads are taken back in the opposite order to the one they were put in:
// the units of a sub-trie lie together, the sub-tries of a chain's members
// one after the other in the chain's order, and the walk goes down the
// units, so each chain's heads were put last-first just before its members
// ask for them. A head is looked for from the top down; when that looks at
// too many entries, or more heads wait than a bound, the classes go over
// to being kept by unit index.
class HeadClasses {
 public:
  // For a store of `units` units, with at most `waiting_bound` heads on
  // the stack (0: by unit index from the start).
  HeadClasses(std::int32_t units, std::size_t waiting_bound)
      : units_(units),
        needed_bits_(std::clamp(static_cast<int>(std::bit_width(static_cast<std::uint32_t>(units))),
                                1, kClassBits)),
        waiting_bound_(waiting_bound),
        looks_allowed_(static_cast<std::size_t>(units) / 2 + 1024) {}

  // Whether the classes are kept by unit index.
  bool by_index() const { return by_index_; }

  // Keeps `number` as the class of `head` (not 0) by unit index, which
  // holds 0 or `number` for it; false when the memory cannot be had.
  // Requires by_index().
  bool keep(std::int32_t head, std::uint32_t number) { return store_number(head, number); }

  // The numbers by unit index, handed over.
  PackedNumbers take_numbers() { return std::move(numbers_); }

  // Makes ready to keep classes; false when the memory cannot be had.
  bool start() { return waiting_bound_ > 0 || keep_by_index(); }

  // Keeps `number` as the class of `head` (not 0), which is not kept yet;
  // false when the memory cannot be had.
  bool put(std::int32_t head, std::uint32_t number) {
    if (by_index_) return store_number(head, number);
    if (waiting_.size() >= waiting_bound_) return keep_by_index() && store_number(head, number);
    try {
      waiting_.push_back(entry(head, number));
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }

  // Whether a take() found no memory for keeping the classes by unit
  // index (the classes taken since are not to be used).
  bool failed() const { return failed_; }

  // The class of the chain headed by `head` (0 for the empty chain), for
  // the one time it is asked for; 0 when failed().
  std::uint32_t take(std::int32_t head) {
    if (head == 0) return 0;
    if (by_index_) return numbers_.get(head);
    if (!waiting_.empty() && static_cast<std::int32_t>(waiting_.back() >> 32) == head) {
      const std::uint32_t number = static_cast<std::uint32_t>(waiting_.back());
      waiting_.pop_back();
      return number;
    }
    return take_below_top(head);
  }

 private:
  // take() for a head not on top of the stack: kept out of line, so that
  // the common case stays small enough to be inlined where it is asked.
  [[gnu::noinline]] std::uint32_t take_below_top(std::int32_t head) {
    if (!by_index_ && looked_ <= looks_allowed_) {
      const std::size_t size = waiting_.size();
      std::size_t d = 2;
      while (d <= size && static_cast<std::int32_t>(waiting_[size - d] >> 32) != head) ++d;
      looked_ += d - 1;
      if (d > size) return 0;  // never put: the empty chain's class, as by unit index
      const std::uint32_t number = static_cast<std::uint32_t>(waiting_[size - d]);
      waiting_.erase(waiting_.end() - static_cast<std::ptrdiff_t>(d));
      return number;
    }
    if (!by_index_ && !keep_by_index()) {
      failed_ = true;
      return 0;
    }
    return numbers_.get(head);
  }

  static std::uint64_t entry(std::int32_t head, std::uint32_t number) {
    return (static_cast<std::uint64_t>(head) << 32) | number;
  }

  // Moves to keeping the classes by unit index, with those on the stack.
  bool keep_by_index() {
    if (!numbers_.allocate(units_, std::min(needed_bits_, kStartBits))) return false;
    by_index_ = true;
    for (std::uint64_t e : waiting_) {
      if (!store_number(static_cast<std::int32_t>(e >> 32), static_cast<std::uint32_t>(e))) {
        return false;
      }
    }
    std::vector<std::uint64_t>().swap(waiting_);
    return true;
  }

  bool store_number(std::int32_t head, std::uint32_t number) {
    if (static_cast<int>(std::bit_width(number)) > numbers_.bits() &&
        !numbers_.widen(needed_bits_)) {
      return false;
    }
    numbers_.set_zeroed(head, number);
    return true;
  }

  const std::int32_t units_;
  const int needed_bits_;
  const std::size_t waiting_bound_;
  bool by_index_ = false;
  bool failed_ = false;
  PackedNumbers numbers_;
  std::vector<std::uint64_t> waiting_;
  // Entries looked at below the top of the stack, and how many may be
  // before the classes go over to being kept by unit index: half the
  // units. On lists read in order, nearly every head is found on top
  // (polish: 99.8 %, none deeper than 127, 0.4 % of the units looked at;
  // french: 17 %).
  std::size_t looked_ = 0;
  const std::size_t looks_allowed_;
};

std::uint64_t member_word(const UnitStore& store, HeadClasses& heads, std::int32_t i) {
  return (std::uint64_t{store.letter(i)} << (kClassBits + 1)) |
         (std::uint64_t{store.word_end(i)} << kClassBits) |
         static_cast<std::uint64_t>(heads.take(store.child(i)));
}

// The signature of the chain at `head` into `out`.
void collect(const UnitStore& store, HeadClasses& heads, std::int32_t head,
             std::vector<std::uint64_t>& out) {
  out.clear();
  for (std::int32_t i = head; i != 0; i = store.alt(i)) {
    if (store.letter(i) != 0) out.push_back(member_word(store, heads, i));
  }
  if (out.size() > 1) std::sort(out.begin(), out.end());
}

std::uint64_t mix(std::uint64_t h) {
  h = (h ^ (h >> 33)) * 0xFF51AFD7ED558CCDull;
  h = (h ^ (h >> 33)) * 0xC4CEB9FE1A85EC53ull;
  return h ^ (h >> 33);
}

std::uint64_t hash_of(const std::vector<std::uint64_t>& signature) {
  std::uint64_t h = 0x9E3779B97F4A7C15ull ^ signature.size();
  for (std::uint64_t w : signature) {
    h = (h ^ w) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 29;
  }
  return mix(h);
}

// The distinct signatures met so far, each numbered from 1 in order of
// first appearance, in slots of one 64-bit word (0 when free):
//   bits 37 to 63  the signature's number;
//   bit 36         clear for a signature of one member, whose word is in
//                  bits 0 to 35;
//                  set for any other length: in bits 0 to 26 where the
//                  signature is found (see below), 9 bits of its hash in
//                  bits 27 to 35.
// Unpooled, a signature of another length is not copied anywhere: bits 0
// to 26 hold the head of the latest chain met with it, and comparing
// against it, or placing it again when the table doubles, collects it
// anew from that chain, whose children's classes are settled (the latest
// chain rather than the first, as it lies nearer in memory to the chains
// to come). Pooled, they hold where the signature starts in a pool: its
// first word (0 when none) with its length above bit 36, then the others;
// this costs memory but spares the walks through a large store, whose
// chains lie far apart. The 9 bits of hash spare most comparing with
// slots of other signatures met on a probe path.
class SignatureTable {
 public:
  // `expected`: the signatures expected, for which the table is sized at
  // once; more still fit, by doubling. `pooled`: whether signatures of
  // other lengths than one are copied into a pool.
  SignatureTable(const UnitStore& store, HeadClasses& heads, std::size_t expected, bool pooled)
      : store_(store), heads_(heads), pooled_(pooled) {
    slots_.reserve(expected);
    signature_.reserve(32);
    other_.reserve(32);
  }

  // The number of the one-member signature `word`; a new signature gets
  // the next number.
  std::uint32_t single(std::uint64_t word) {
    if ((word & kClassMask) < kSmallClasses) {
      std::uint32_t& number = small_[((word >> kClassBits) * kSmallClasses) | (word & kClassMask)];
      if (number == 0) number = ++numbered_;
      return number;
    }
    make_room();
    Slot& s =
        slots_.probe(mix(word), [word](const Slot& t) { return (t.bits & kBodyMask) == word; });
    return s.free() ? fill(s, word) : number_of(s);
  }

  // The number of the signature of the chain at `head`; a new signature
  // gets the next number.
  std::uint32_t chain(std::int32_t head) {
    collect(store_, heads_, head, signature_);
    if (signature_.size() == 1) return single(signature_[0]);  // a jump and one member
    make_room();
    const std::uint64_t hash = hash_of(signature_);
    const std::uint64_t tag = kLongFlag | ((hash >> (64 - kTagBits)) << kClassBits);
    Slot& s = slots_.probe(
        hash, [&](const Slot& t) { return (t.bits & kTagMask) == tag && holds_signature(t); });
    if (!s.free()) {
      if (!pooled_) s.bits = (s.bits & ~kClassMask) | static_cast<std::uint64_t>(head);
      return number_of(s);
    }
    if (!pooled_) return fill(s, tag | static_cast<std::uint64_t>(head));
    const std::uint64_t start = pool_.size();
    const std::uint64_t first = signature_.empty() ? 0 : signature_[0];
    pool_.push_back(first | (std::uint64_t{signature_.size()} << kLengthShift));
    for (std::size_t k = 1; k < signature_.size(); ++k) pool_.push_back(signature_[k]);
    return fill(s, tag | start);
  }

  // Signatures numbered so far.
  std::int32_t size() const { return static_cast<std::int32_t>(numbered_); }

 private:
  struct Slot {
    std::uint64_t bits = 0;
    bool free() const { return bits == 0; }
  };
  // One-member signatures whose child class is below kSmallClasses (a
  // third of the chains on ordinary lists, a leaf's class being 0) are
  // numbered in a direct table instead, by word end, letter and child
  // class: 32 KiB that stay in the cache.
  static constexpr std::uint64_t kSmallClasses = 16;
  static constexpr int kTagBits = 9;
  static constexpr int kNumberShift = 37;
  static constexpr std::uint64_t kLongFlag = std::uint64_t{1} << 36;
  static constexpr std::uint64_t kBodyMask = (std::uint64_t{1} << kNumberShift) - 1;
  static constexpr std::uint64_t kTagMask = kBodyMask & ~kClassMask;
  static constexpr int kLengthShift = 36;
  static constexpr std::uint64_t kWordMask = (std::uint64_t{1} << kLengthShift) - 1;

  static std::uint32_t number_of(const Slot& s) {
    return static_cast<std::uint32_t>(s.bits >> kNumberShift);
  }

  std::uint32_t fill(Slot& s, std::uint64_t body) {
    slots_.filled();
    const std::uint32_t number = ++numbered_;
    s.bits = body | (std::uint64_t{number} << kNumberShift);
    return number;
  }

  // Whether the slot `s` of another length than one holds signature_:
  // pooled, compared where it lies in the pool, word by word (signatures
  // are short).
  bool holds_signature(const Slot& s) {
    if (!pooled_) return words_of(s) == signature_;
    const std::size_t at = static_cast<std::size_t>(s.bits & kClassMask);
    const std::uint64_t first = pool_[at];
    const std::size_t length = signature_.size();
    if ((first >> kLengthShift) != length) return false;
    if (length == 0) return true;
    if ((first & kWordMask) != signature_[0]) return false;
    const std::uint64_t* const rest = pool_.data() + at;
    for (std::size_t k = 1; k < length; ++k) {
      if (rest[k] != signature_[k]) return false;
    }
    return true;
  }

  // The signature of the slot `s` of another length than one, rebuilt in
  // other_.
  const std::vector<std::uint64_t>& words_of(const Slot& s) {
    const std::size_t at = static_cast<std::size_t>(s.bits & kClassMask);
    if (!pooled_) {
      collect(store_, heads_, static_cast<std::int32_t>(at), other_);
      return other_;
    }
    const std::size_t length = static_cast<std::size_t>(pool_[at] >> kLengthShift);
    other_.clear();
    if (length > 0) other_.push_back(pool_[at] & kWordMask);
    if (length > 1) other_.insert(other_.end(), pool_.data() + at + 1, pool_.data() + at + length);
    return other_;
  }

  void make_room() {
    slots_.make_room([this](const Slot& s) {
      return (s.bits & kLongFlag) == 0 ? mix(s.bits & kBodyMask) : hash_of(words_of(s));
    });
  }

  const UnitStore& store_;
  HeadClasses& heads_;
  const bool pooled_;
  ProbeTable<Slot> slots_;
  std::vector<std::uint32_t> small_ =
      std::vector<std::uint32_t>((std::size_t{1} << kLetterAndEndBits) * kSmallClasses);
  std::uint32_t numbered_ = 0;
  std::vector<std::uint64_t> signature_;
  std::vector<std::uint64_t> other_;
  // Pooled: a signature's words lie at distinct units of the store (those
  // of the chain it was first met at), so every start is below 2^27.
  // Grown in place by the system, without copying it or making its pages
  // resident twice.
  MappedArray<std::uint64_t> pool_;
};

}  // namespace

bool PackedNumbers::allocate(std::int32_t count, int bits) {
  bits_ = bits;
  count_ = count;
  mask_ = static_cast<std::uint32_t>((std::uint64_t{1} << bits_) - 1);
  released_below_ = 0;
  // Fresh mapped memory, which is zero without writing.
  const std::size_t bytes =
      (static_cast<std::size_t>(count) * static_cast<std::size_t>(bits_) + 7) / 8 + 8;
  try {
    MappedArray<std::uint8_t> fresh;
    fresh.resize(bytes);
    bytes_ = std::move(fresh);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool PackedNumbers::widen(int bits) {
  PackedNumbers wide;
  if (!wide.allocate(count_, bits)) return false;
  for (std::int32_t i = 0; i < count_; ++i) {
    if (const std::uint32_t number = get(i); number != 0) wide.set_zeroed(i, number);
  }
  *this = std::move(wide);
  return true;
}

void PackedNumbers::release_below(std::int32_t i) {
  if (i <= released_below_) return;
  released_below_ = i;
  const std::uint64_t bit = static_cast<std::uint64_t>(i) * static_cast<std::uint64_t>(bits_);
  // The byte holding the first bit of place `i` stays, and with it its page.
  release(bytes_.data(), bytes_.data() + (bit >> 3));
}

bool ClassStack::make_room(std::uint64_t length) {
  if (popped_ && words_ != nullptr) {
    // The word holding the top, its bits above the top cleared.
    popped_ = false;
    partial_ = words_[top_ >> 6] & ((std::uint64_t{1} << (top_ & 63)) - 1);
    if (top_ + length <= kRoom) return true;
  }
  popped_ = false;
  try {
    Block fresh;
    fresh.words.resize(kBlockWords);
    blocks_.reserve(blocks_.size() + 1);
    if (!blocks_.empty()) {
      words_[top_ >> 6] = partial_;  // the bits carried over by the last push
      blocks_.back().top = top_;
    }
    blocks_.push_back(std::move(fresh));
  } catch (const std::bad_alloc&) {
    return false;
  }
  words_ = blocks_.back().words.data();
  top_ = kBottom;
  partial_ = 0;
  // In one call rather than page by page as the codes fill it.
  (void)populate(words_, words_ + kBlockWords);
  return true;
}

void ClassStack::seal() {
  if (!popped_ && words_ != nullptr) words_[top_ >> 6] = partial_;
  popped_ = true;
}

void ClassStack::drop_block() {
  blocks_.pop_back();
  words_ = blocks_.empty() ? nullptr : blocks_.back().words.data();
  top_ = blocks_.empty() ? kNoBlock : blocks_.back().top;
}

std::size_t ClassStack::pop(std::int32_t* out, std::size_t most) {
  std::size_t taken = 0;
  for (; taken < most && size_ > 0; ++taken) out[taken] = static_cast<std::int32_t>(take());
  return taken;
}

template <typename Heads>
bool SubtrieClasses::move_to_heads(const UnitStore& store, bool every, Heads& heads) {
  const std::int32_t n = store.count();
  // The stack holds the units from by_index_below_ up, lowest first.
  for (std::int32_t u = by_index_below_; u < n && taken_.size() > 0; ++u) {
    if (!every && !takes_class(store.hash(u))) continue;
    const std::uint32_t number = taken_.take();
    if (number != 0 && !heads.keep(store.child(u), number)) return false;
  }
  taken_ = ClassStack();
  by_index_below_ = n;
  return true;
}

std::optional<SubtrieClasses> SubtrieClasses::compute(const UnitStore& store, Taken taken) {
  // The heads waiting at once on lists read in order are a few hundred
  // (polish: 145 at most): a table of a 64th of the units stays far
  // below the memory of every head's number.
  return compute(store, taken, static_cast<std::size_t>(store.count()) / 64 + 1024);
}

std::optional<SubtrieClasses> SubtrieClasses::compute(const UnitStore& store, Taken taken,
                                                      std::size_t waiting_bound) {
  const std::int32_t n = store.count();
  const bool pooled = n > kPoolUnits;
  // Unpooled, comparing collects chains again, asking for their children's
  // classes once more: every head's is kept.
  HeadClasses heads(n, pooled ? waiting_bound : 0);
  if (!heads.start()) return std::nullopt;
  SubtrieClasses classes;
  classes.by_index_below_ = n;
  const bool every = taken == Taken::kEveryUnit;

  // Every chain but the root chain is the child chain of one unit, and
  // children have higher indices than their parents: walking the parents
  // from the highest index down settles every child chain before the
  // chains that use it. (The root chain is never asked for.) Most chains
  // hold one unit, which is its own signature.
  SignatureTable table(store, heads, expected_classes(n), pooled);
  for (std::int32_t parent = n; parent-- > 0;) {
    const std::int32_t h = store.child(parent);
    std::uint32_t number = 0;
    if (h > 0 && h < n) {
      const bool one_unit = store.alt(h) == 0 && store.letter(h) != 0;
      number = one_unit ? table.single(member_word(store, heads, h)) : table.chain(h);
      if (!heads.put(h, number) || heads.failed()) return std::nullopt;
    }
    // From the unit where the classes went over to unit index down, they
    // are asked for there; so are those of the units above, on the stack
    // until then: they go to their heads at once, and the stack goes.
    if (heads.by_index()) {
      if (classes.by_index_below_ < n && !classes.move_to_heads(store, every, heads)) {
        return std::nullopt;
      }
      continue;
    }
    classes.by_index_below_ = parent;
    if ((every || takes_class(store.hash(parent))) && !classes.taken_.push(number)) {
      return std::nullopt;
    }
  }
  classes.count_ = table.size();
  classes.kept_by_index_ = heads.by_index();
  if (heads.by_index()) classes.numbers_ = heads.take_numbers();
  return classes;
}

}  // namespace triemill
