// The unit file's contents, held in memory while the passes run. Units are
// addressed by index exactly as in the file; save_to() writes the file's
// exact bytes (18 per unit, in index order) when the run stops early and
// the unit file must stay on disk.
//
// In memory a unit takes 12 bytes: its letter, word end and two links
// packed into one 8-byte word (what the chain walks read), and its suffix
// hash in an array of its own. The record numbers (the file's new_index)
// are kept apart, made when the first one is given (at the serialisation),
// and sparsely where few units get one: see RecordNumbers. The passes read
// and write single fields through the accessors below; a whole Unit is
// only assembled for the unit file, the listing and the tests.
#pragma once

#include <cstdint>
#include <vector>

#include "common/file_io.h"
#include "common/limits.h"
#include "common/little_endian.h"
#include "common/mapped_array.h"
#include "format/unit.h"

namespace triemill {

// The record numbers of a store's units. Only the units that the
// serialisation writes get one, in a compressed --large store about one in
// ten, so they start sparse: a bit a unit for "has one", and a number
// (4 bytes) for each unit that has one, in one of two forms:
// - given in turn: while the numbers first, first + 1, ... go to units
//   that had none, as the serialisation gives them, the units are listed
//   in that order, and giving one more appends to the list;
// - indexed: the numbers in unit order, the unit's place among them being
//   the count of units with a number before it (kept with each 64 bits).
// The first lookup of a unit with a number turns the first form into the
// second (see index(): it cannot fail). Where they would take more than
// kDenseShare of the units (as in every store whose sub-tries are not
// shared much), or on any other change, the numbers are held densely
// instead: 3 bytes a unit, all ones for none (a trie file has fewer
// records than 2^24). The form is this class's own business: every member
// reads as the numbers given.
class RecordNumbers {
 public:
  // True once prepare() has made room for the numbers.
  bool prepared() const { return !groups_.empty() || !dense_.empty(); }
  // Makes the numbers of `units` units (none given), unless made already.
  void prepare(std::int32_t units);

  // True when unit `index` has a number; requires prepared() and
  // 0 <= index < the units prepared.
  bool has(std::int32_t index) const {
    if (!dense_.empty()) return load_le24(dense_at(index)) != kNone;
    return ((groups_[group_of(index)].bits >> (index & 63)) & 1) != 0;
  }
  // The number of unit `index`, -1 while it has none (as for has(); -1 too
  // before prepare()).
  std::int32_t get(std::int32_t index) const {
    if (!dense_.empty()) {
      const std::uint32_t number = load_le24(dense_at(index));
      return number == kNone ? -1 : static_cast<std::int32_t>(number);
    }
    if (!prepared() || !has(index)) return -1;
    if (!indexed_) this->index();
    return static_cast<std::int32_t>(numbers_[rank(index)]);
  }
  // Gives unit `index` the number `record` (below kMaxRecords; -1 takes it
  // away); requires prepared(). Throws std::bad_alloc when memory runs out,
  // the numbers read as they were.
  void set(std::int32_t index, std::int32_t record) {
    if (dense_.empty() && record >= 0 && !has(index) &&
        (numbers_.empty() || (!indexed_ && static_cast<std::uint32_t>(record) == next_)) &&
        numbers_.size() < dense_from_) {
      numbers_.push_back(static_cast<std::uint32_t>(index));
      indexed_ = false;
      groups_[group_of(index)].bits |= std::uint64_t{1} << (index & 63);
      next_ = static_cast<std::uint32_t>(record) + 1;
      return;
    }
    if (dense_.empty()) make_dense();
    store_le24(dense_at(index), static_cast<std::uint32_t>(record) & kNone);
  }

  // index() in place, whatever memory there is (slower on a large store).
  void index_in_place() const;

  // A hint that has(index) is wanted soon.
  void prefetch(std::int32_t index) const {
    if (!dense_.empty()) {
      __builtin_prefetch(dense_at(index));
    } else if (prepared()) {
      __builtin_prefetch(groups_.data() + group_of(index));
    }
  }

 private:
  // The share of the units beyond which the numbers are held densely. The
  // sparse form then takes 1.25 bytes a unit at most (with the second
  // array of index()), well below the 3 of the dense one, and the move to
  // that one comes early enough that, with the bits and the list beside
  // it, it needs less than the records still to come.
  static constexpr std::size_t kDenseShare = 8;
  static constexpr std::size_t kDenseBytes = 3;
  static constexpr std::uint32_t kNone = (std::uint32_t{1} << (8 * kDenseBytes)) - 1;
  static_assert(kMaxRecords < kNone);

  // The bits of 64 units and, once indexed, the count of units with a
  // number before them: one read finds a unit's place. (16 bytes: a group
  // never straddles two cache lines.)
  struct Group {
    std::uint64_t bits;
    std::uint32_t before;
  };
  static std::size_t group_of(std::int32_t index) { return static_cast<std::size_t>(index) >> 6; }
  // The ones in `bits` (the processor's own count is not among the
  // instructions every build may use, and a call to the library's is slower).
  static std::uint32_t ones(std::uint64_t bits) {
    bits -= (bits >> 1) & 0x5555555555555555u;
    bits = (bits & 0x3333333333333333u) + ((bits >> 2) & 0x3333333333333333u);
    bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return static_cast<std::uint32_t>((bits * 0x0101010101010101u) >> 56);
  }
  // The count of units with a number before unit `index`; requires indexed_.
  std::size_t rank(std::int32_t index) const {
    const Group& g = groups_[group_of(index)];
    return g.before + ones(g.bits & ((std::uint64_t{1} << (index & 63)) - 1));
  }
  const std::uint8_t* dense_at(std::int32_t index) const {
    return dense_.data() + kDenseBytes * static_cast<std::size_t>(index);
  }
  std::uint8_t* dense_at(std::int32_t index) {
    return dense_.data() + kDenseBytes * static_cast<std::size_t>(index);
  }
  // Counts the units with a number before each group into its `before`.
  void count_ranks() const;
  // Turns the list of units given their numbers in turn into the numbers
  // in unit order (unless they are so already): through a second array,
  // or in place where the memory for one cannot be had.
  void index() const;
  // Moves the numbers to the dense form.
  void make_dense();

  std::size_t units_ = 0;       // the units prepared
  std::size_t dense_from_ = 0;  // the numbers that the sparse form holds at most
  // Bit i of group g: unit 64g + i has a number. The counts, and the
  // numbers, may change form under a const member (see above).
  mutable MappedArray<Group> groups_;
  // Given in turn: the units, the first given number first; indexed: the
  // numbers in unit order.
  mutable MappedArray<std::uint32_t> numbers_;
  mutable bool indexed_ = false;
  std::uint32_t next_ = 0;  // the number that extends the list given in turn
  // The dense form: kDenseBytes a unit, low byte first; empty until made.
  std::vector<std::uint8_t> dense_;
};

class UnitStore {
 public:
  // Bits of each link in the packed word: every unit index --large allows
  // fits.
  static constexpr int kLinkBits = 27;
  static_assert(kMaxLargeUnitIndex < (std::int32_t{1} << kLinkBits));

  // Number of units created so far; also the index of the next new unit.
  std::int32_t count() const { return static_cast<std::int32_t>(words_.size()); }

  // True when `index` names an existing unit.
  bool contains(std::int32_t index) const { return index >= 0 && index < count(); }

  // Makes room for `units` units without moving the store while it grows.
  void reserve(std::int32_t units) {
    words_.reserve(static_cast<std::size_t>(units));
    hashes_.reserve(static_cast<std::size_t>(units));
  }

  // Gives back the memory that append() made ready ahead of the units and
  // the room that no unit has taken (call once no more units are
  // appended): the store then holds no more memory than its units fill.
  void release_spare();

  // The fields of unit `index`; each requires 0 <= index < count().
  std::uint8_t letter(std::int32_t index) const {
    return static_cast<std::uint8_t>(word(index) & 0xFF);
  }
  bool is_jump(std::int32_t index) const { return letter(index) == 0; }
  bool word_end(std::int32_t index) const { return ((word(index) >> kWordEndShift) & 1) != 0; }
  std::int32_t child(std::int32_t index) const {
    return static_cast<std::int32_t>((word(index) >> kChildShift) & kLinkMask);
  }
  std::int32_t alt(std::int32_t index) const {
    return static_cast<std::int32_t>((word(index) >> kAltShift) & kLinkMask);
  }
  std::uint32_t hash(std::int32_t index) const { return hashes_[static_cast<std::size_t>(index)]; }

  // Changes one field of unit `index`; a link must be 0 <= link < 2^kLinkBits.
  void set_child(std::int32_t index, std::int32_t child) { set_link(index, kChildShift, child); }
  void set_alt(std::int32_t index, std::int32_t alt) { set_link(index, kAltShift, alt); }
  void mark_word_end(std::int32_t index) {
    words_[static_cast<std::size_t>(index)] |= std::uint64_t{1} << kWordEndShift;
  }
  void set_hash(std::int32_t index, std::uint32_t hash) {
    hashes_[static_cast<std::size_t>(index)] = hash;
  }
  // Turns unit `index` into a jump unit standing for the chain at `target`:
  // letter, flags, child and hash 0, alt `target`.
  void make_jump(std::int32_t index, std::int32_t target) {
    words_[static_cast<std::size_t>(index)] = pack(0, false, 0, target);
    hashes_[static_cast<std::size_t>(index)] = 0;
  }

  // The whole unit `index` (a copy).
  Unit operator[](std::int32_t index) const;
  // Replaces unit `index` by `unit` (its flags kWordEnd or none, its
  // links within 2^kLinkBits).
  void set(std::int32_t index, const Unit& unit);

  // The record number given to unit `index`, -1 while it has none.
  std::int32_t new_index(std::int32_t index) const { return record_numbers_.get(index); }
  // True when unit `index` has a record number (new_index(index) != -1,
  // and cheaper while the serialisation gives them).
  bool has_new_index(std::int32_t index) const {
    return record_numbers_.prepared() && record_numbers_.has(index);
  }
  // Gives unit `index` the record number `record` (below kMaxRecords; -1
  // takes it away). Giving the units that have none the numbers n, n + 1,
  // ... in turn, as the serialisation does, takes no more than appending
  // to a list; throws std::bad_alloc when memory runs out.
  void set_new_index(std::int32_t index, std::int32_t record) {
    if (!record_numbers_.prepared()) prepare_record_numbers();
    record_numbers_.set(index, record);
  }
  // Makes the record numbers, every one -1, unless some are given already.
  void prepare_record_numbers() { record_numbers_.prepare(count()); }

  // A hint that unit `index`'s links and record number are wanted soon:
  // asks the processor to start loading them. Changes nothing.
  void prefetch(std::int32_t index) const {
    if (!contains(index)) return;
    __builtin_prefetch(words_.data() + index);
    record_numbers_.prefetch(index);
  }

  // Appends `unit` (as for set()) and returns its index; requires that no
  // record number has been given yet.
  std::int32_t append(const Unit& unit) {
    if (words_.size() >= ready_units_) prepare_growth();
    words_.push_back(pack(unit.letter, unit.word_end(), unit.child, unit.alt));
    hashes_.push_back(unit.hash);
    return count() - 1;
  }

  // Writes the encoded units to `file` from its start; false on failure.
  bool save_to(const File& file) const;

 private:
  // The packed word: letter in bits 0 to 7, the word end in bit 8, child
  // in the next kLinkBits bits, alt in the kLinkBits above those.
  static constexpr int kWordEndShift = 8;
  static constexpr int kChildShift = 9;
  static constexpr int kAltShift = kChildShift + kLinkBits;
  static constexpr std::uint64_t kLinkMask = (std::uint64_t{1} << kLinkBits) - 1;
  static_assert(kAltShift + kLinkBits <= 64);

  static std::uint64_t pack(std::uint8_t letter, bool word_end, std::int32_t child,
                            std::int32_t alt) {
    return letter | (std::uint64_t{word_end} << kWordEndShift) |
           ((static_cast<std::uint64_t>(child) & kLinkMask) << kChildShift) |
           ((static_cast<std::uint64_t>(alt) & kLinkMask) << kAltShift);
  }
  std::uint64_t word(std::int32_t index) const { return words_[static_cast<std::size_t>(index)]; }
  void set_link(std::int32_t index, int shift, std::int32_t link) {
    std::uint64_t& w = words_[static_cast<std::size_t>(index)];
    w = (w & ~(kLinkMask << shift)) | ((static_cast<std::uint64_t>(link) & kLinkMask) << shift);
  }

  // save_to() through a buffer `bytes` of `slice_units` encoded units.
  bool save_slices(const File& file, std::uint8_t* bytes, std::size_t slice_units) const;

  // Makes the next stretch of the reserved room resident in one go (far
  // cheaper than a page fault per page), moving the store first when it is
  // full; sets ready_units_ to the units that fit what is ready.
  void prepare_growth();

  MappedArray<std::uint64_t> words_;
  MappedArray<std::uint32_t> hashes_;
  // The units up to which append() has the room made resident: append()
  // prepares the next stretch when the store reaches it.
  std::size_t ready_units_ = 0;
  // False once the system refuses to make memory resident ahead: the
  // pages are then faulted in as the units are written.
  bool populate_ = true;
  RecordNumbers record_numbers_;
};

}  // namespace triemill
