#include "compress/compression.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "compress/subtrie_compare.h"

namespace triemill {
namespace {

// Whether unit `u` is skipped as a merge candidate: a jump, a unit with
// nothing folded in, or one into which a single one-letter suffix went.
bool never_merges(const Unit& u) {
  return u.letter == 0 || u.hash == 0 || (u.hash >= 0x01000000u && u.hash <= 0x010000FFu);
}

// The candidate units met so far. Members of one hash that share one
// sub-trie class form a list in index order; every member also keeps its
// position among all members of its hash. A unit's hash never changes once
// the pass has passed it: only the head of a child chain turns into a
// jump, and a child always has a higher index than its parent.
//
// The earlier members of a hash whose class differs from a unit's are its
// conflicts. They are not walked: before a winner w of the unit's own
// class there are position(w) members of the hash, of which those of the
// unit's class (passed over) are counted on the way to w.
//
// Most hashes are met with one class only, so the table is keyed by hash
// and holds the list of the first class met inline; the lists of further
// classes of a hash are in a second table keyed by hash and class.
class CandidateIndex {
 public:
  // A list of members: indices into the member pool, -1 when empty.
  struct List {
    std::int32_t head = -1;
    std::int32_t tail = -1;
  };

  // `capacity`: an upper bound on the number of members.
  explicit CandidateIndex(std::size_t capacity) { members_.reserve(capacity); }

  // The members of `hash` so far.
  std::int32_t hash_count(std::uint32_t hash) const {
    const HashSlot* s = by_hash_.find(hash, 0);
    return s == nullptr ? 0 : s->count;
  }

  // The list of members of `hash` whose class is `subtrie_class`; empty
  // when there is none.
  List list(std::uint32_t hash, std::int32_t subtrie_class) const {
    const HashSlot* s = by_hash_.find(hash, 0);
    if (s == nullptr) return List{};
    if (s->first_class == subtrie_class) return s->list;
    const ClassSlot* c = by_class_.find(hash, subtrie_class);
    return c == nullptr ? List{} : c->list;
  }

  // The unit of member `m`, the member after it in its list (-1 at the
  // end), and how many members of its hash came before it.
  std::int32_t unit(std::int32_t m) const { return members_[static_cast<std::size_t>(m)].unit; }
  std::int32_t next(std::int32_t m) const { return members_[static_cast<std::size_t>(m)].next; }
  std::int32_t position(std::int32_t m) const {
    return members_[static_cast<std::size_t>(m)].position;
  }

  // Adds `unit` (higher than every member so far) with `hash` (not 0) and
  // `subtrie_class`.
  void append(std::uint32_t hash, std::int32_t subtrie_class, std::int32_t unit) {
    const std::int32_t m = static_cast<std::int32_t>(members_.size());
    HashSlot& s = by_hash_.insert(hash, 0);
    if (s.count == 0) s.first_class = subtrie_class;
    members_.push_back(Member{unit, -1, s.count++});
    List& list = s.first_class == subtrie_class ? s.list : by_class_.insert(hash, subtrie_class).list;
    if (list.head < 0) {
      list.head = m;
    } else {
      members_[static_cast<std::size_t>(list.tail)].next = m;
    }
    list.tail = m;
  }

 private:
  struct Member {
    std::int32_t unit;
    std::int32_t next;
    std::int32_t position;
  };
  // Slots are free while their hash is 0: a hash of 0 is never indexed.
  struct HashSlot {
    std::uint32_t hash = 0;
    std::int32_t count = 0;
    std::int32_t first_class = 0;
    List list;
    bool matches(std::uint32_t h, std::int32_t) const { return hash == h; }
    void set_key(std::uint32_t h, std::int32_t) { hash = h; }
  };
  struct ClassSlot {
    std::uint32_t hash = 0;
    std::int32_t subtrie_class = 0;
    List list;
    bool matches(std::uint32_t h, std::int32_t c) const { return hash == h && subtrie_class == c; }
    void set_key(std::uint32_t h, std::int32_t c) {
      hash = h;
      subtrie_class = c;
    }
  };

  // Open addressing with linear probing, doubled when 5/8 full.
  template <typename Slot>
  class Table {
   public:
    Table() : slots_(64), mask_(63) {}

    const Slot* find(std::uint32_t hash, std::int32_t subtrie_class) const {
      for (std::size_t i = start(hash, subtrie_class);; i = (i + 1) & mask_) {
        if (slots_[i].matches(hash, subtrie_class)) return &slots_[i];
        if (slots_[i].hash == 0) return nullptr;
      }
    }

    // The slot of the key, made when missing; valid until the next insert.
    Slot& insert(std::uint32_t hash, std::int32_t subtrie_class) {
      if (8 * (used_ + 1) > 5 * slots_.size()) grow();
      std::size_t i = start(hash, subtrie_class);
      while (slots_[i].hash != 0 && !slots_[i].matches(hash, subtrie_class)) i = (i + 1) & mask_;
      if (slots_[i].hash == 0) {
        slots_[i].set_key(hash, subtrie_class);
        ++used_;
      }
      return slots_[i];
    }

   private:
    std::size_t start(std::uint32_t hash, std::int32_t subtrie_class) const {
      const std::uint64_t k =
          (static_cast<std::uint64_t>(hash) << 32) | static_cast<std::uint32_t>(subtrie_class);
      return static_cast<std::size_t>((k * 0x9E3779B97F4A7C15ull) >> 32) & mask_;
    }

    void grow() {
      std::vector<Slot> old(slots_.size() * 2);
      old.swap(slots_);
      mask_ = slots_.size() - 1;
      for (const Slot& s : old) {
        if (s.hash == 0) continue;
        const std::int32_t c = static_cast<std::int32_t>(start_class(s));
        std::size_t i = start(s.hash, c);
        while (slots_[i].hash != 0) i = (i + 1) & mask_;
        slots_[i] = s;
      }
    }

    static std::int32_t start_class(const HashSlot&) { return 0; }
    static std::int32_t start_class(const ClassSlot& s) { return s.subtrie_class; }

    std::vector<Slot> slots_;
    std::size_t mask_;
    std::size_t used_ = 0;
  };

  Table<HashSlot> by_hash_;
  Table<ClassSlot> by_class_;
  std::vector<Member> members_;
};

// Marks as cut off every unit reachable through child and alt links from
// `start`, stopping at units marked already (whatever hangs below those
// was marked with them).
void cut_off(const UnitStore& store, std::int32_t start, std::vector<bool>& cut,
             std::vector<std::int32_t>& pending) {
  pending.clear();
  if (start != 0) pending.push_back(start);
  while (!pending.empty()) {
    const std::int32_t i = pending.back();
    pending.pop_back();
    if (cut[static_cast<std::size_t>(i)]) continue;
    cut[static_cast<std::size_t>(i)] = true;
    const Unit& u = store[i];
    if (u.child != 0) pending.push_back(u.child);
    if (u.alt != 0 && u.letter != 0) pending.push_back(u.alt);
  }
}

// Prints " Processing unit N (P%)" for consecutive units. The line is
// printed for every unit, so it is kept composed and only its changing
// part is rewritten: the unit number is counted up in decimal in place,
// and the percentage is worked out again only when the unit reaches the
// next multiple of the divisor. Each line is copied as a block of fixed
// size into a large batch, which goes to the Console as one progress text:
// every line ends in '\r' and overwrites the one before, so on a terminal
// only the last of them stays visible either way, and a file gets the same
// bytes. Without progress lines nothing is composed.
class ProgressPrinter {
 public:
  ProgressPrinter(const Console& out, long divisor, long long total)
      : shown_(out.shows_progress()), divisor_(divisor), total_(total) {}

  // Prints the line for unit `i`, which is one more than at the last call
  // (any value at the first call). The line may stay in the batch until
  // finish().
  void print(Console& out, std::int32_t i) {
    if (!shown_) return;
    if (i >= next_change_ || length_ == 0 || !increment()) compose(i);
    std::memcpy(batch_ + used_, line_, kLineBlock);
    used_ += length_;
    if (used_ >= kBatchBytes) finish(out);
  }

  // Hands the lines printed so far to `out`.
  void finish(Console& out) {
    if (used_ == 0) return;
    out.progress() << std::string_view(batch_, used_);
    used_ = 0;
  }

 private:
  static constexpr std::string_view kPrefix = " Processing unit ";
  static constexpr std::size_t kBatchBytes = 1 << 14;
  // Copied for every line, whatever its length: a longest line (ten digits
  // of unit and three of percentage) fits.
  static constexpr std::size_t kLineBlock = 48;

  void compose(std::int32_t i) {
    const long long r = i / divisor_;
    next_change_ = (r + 1) * divisor_;
    Console text(-1);
    text << kPrefix << static_cast<long>(i);
    digits_end_ = text.captured().size();
    text << " (" << static_cast<long>(r * r * 100 / total_) << "%)\r";
    length_ = text.captured().size();
    std::memcpy(line_, text.captured().data(), length_);
  }

  // Adds 1 to the unit number in the line; false when that needs one
  // digit more (the line is then composed afresh).
  bool increment() {
    for (std::size_t d = digits_end_; d-- > kPrefix.size();) {
      if (line_[d] != '9') {
        ++line_[d];
        return true;
      }
      line_[d] = '0';
    }
    return false;
  }

  bool shown_;
  long divisor_;
  long long total_;
  long long next_change_ = 0;  // the first unit whose percentage is to be worked out again
  char line_[kLineBlock] = {};
  std::size_t length_ = 0;
  std::size_t digits_end_ = 0;  // end of the unit number in line_
  char batch_[kBatchBytes + kLineBlock];  // lines not yet handed to the Console
  std::size_t used_ = 0;
};

}  // namespace

Status compress_trie(UnitStore& store, Console& out, CompressionCounts& counts) {
  const std::int32_t n = store.count();
  const long divisor = n > 10000 ? 100 : 1;
  const long long q = n / divisor;
  const long long total = q * q > 0 ? q * q : 1;

  const SubtrieClasses classes(store);
  // Room for every unit: memory that is reserved but never written costs
  // nothing, and the pool never moves.
  CandidateIndex index(static_cast<std::size_t>(n));
  std::vector<bool> cut(static_cast<std::size_t>(n), false);
  std::vector<std::int32_t> pending;
  ProgressPrinter progress(out, divisor, total);

  if (n > 0 && !never_merges(store[0])) index.append(store[0].hash, classes.class_of(store[0].child), 0);
  for (std::int32_t i = 1; i < n; ++i) {
    progress.print(out, i);
    const Unit& unit = store[i];
    if (never_merges(unit)) continue;
    const std::uint32_t hash = unit.hash;
    const std::int32_t own_class = classes.class_of(unit.child);
    const bool own_cut = cut[static_cast<std::size_t>(i)];

    // The earlier members of this hash, in index order: those of another
    // class are conflicts; the first of the same class wins, unless it is
    // cut off and this unit is not, in which case it is passed over.
    std::int32_t passed_over = 0;
    std::int32_t winner = index.list(hash, own_class).head;
    while (winner >= 0 && !own_cut && cut[static_cast<std::size_t>(index.unit(winner))]) {
      ++passed_over;
      winner = index.next(winner);
    }
    if (winner < 0) {
      counts.conflicts += index.hash_count(hash) - passed_over;
    } else {
      counts.conflicts += index.position(winner) - passed_over;
      ++counts.reduced;
      if (unit.child == 0) {
        progress.finish(out);
        return fail("SHIT\n");
      }
      const std::int32_t head = unit.child;
      Unit& jump = store[head];
      const Unit old = jump;
      jump.alt = store[index.unit(winner)].child;
      jump.letter = 0;
      jump.flags = 0;
      jump.child = 0;
      jump.hash = 0;
      cut_off(store, old.alt, cut, pending);
      cut_off(store, old.child, cut, pending);
    }
    index.append(hash, own_class, i);
  }
  progress.finish(out);
  return std::nullopt;
}

}  // namespace triemill
