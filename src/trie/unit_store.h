// The unit file's contents, held in memory while the passes run. Units are
// addressed by index exactly as in the file; save_to() writes the file's
// exact bytes (18 per unit, in index order) when the run stops early and
// the unit file must stay on disk.
//
// In memory a unit takes 12 bytes: its letter, word end and two links
// packed into one 8-byte word (what the chain walks read), and its suffix
// hash in an array of its own. The record number of each unit (the file's
// new_index) is kept in a third array, 3 bytes a unit (a trie file has
// fewer records than 2^24), made when the first one is given
// (at the serialisation). The passes read and write single fields through
// the accessors below; a whole Unit is only assembled for the unit file,
// the listing and the tests.
#pragma once

#include <cstdint>
#include <vector>

#include "common/file_io.h"
#include "common/limits.h"
#include "common/little_endian.h"
#include "format/unit.h"
#include "trie/mapped_array.h"

namespace triemill {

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
  std::int32_t new_index(std::int32_t index) const {
    if (record_numbers_.empty()) return -1;
    const std::uint32_t number = load_le24(record_number_at(index));
    return number == kNoRecordNumber ? -1 : static_cast<std::int32_t>(number);
  }
  // Gives unit `index` the record number `record` (below kMaxRecords; -1
  // takes it away).
  void set_new_index(std::int32_t index, std::int32_t record) {
    if (record_numbers_.empty()) prepare_record_numbers();
    store_le24(record_number_at(index), static_cast<std::uint32_t>(record) & kNoRecordNumber);
  }
  // Makes the record numbers, every one -1, unless some are given already.
  // Each byte is written once here.
  void prepare_record_numbers();

  // A hint that unit `index`'s links and record number are wanted soon:
  // asks the processor to start loading them. Changes nothing.
  void prefetch(std::int32_t index) const {
    if (!contains(index)) return;
    __builtin_prefetch(words_.data() + index);
    if (!record_numbers_.empty()) __builtin_prefetch(record_number_at(index));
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
  // The record numbers: kRecordNumberBytes bytes a unit, low byte first,
  // all ones for none; empty until they are prepared.
  static constexpr std::size_t kRecordNumberBytes = 3;
  static constexpr std::uint32_t kNoRecordNumber =
      (std::uint32_t{1} << (8 * kRecordNumberBytes)) - 1;
  static_assert(kMaxRecords < kNoRecordNumber);
  const std::uint8_t* record_number_at(std::int32_t index) const {
    return record_numbers_.data() + kRecordNumberBytes * static_cast<std::size_t>(index);
  }
  std::uint8_t* record_number_at(std::int32_t index) {
    return record_numbers_.data() + kRecordNumberBytes * static_cast<std::size_t>(index);
  }

  std::vector<std::uint8_t> record_numbers_;
};

}  // namespace triemill
