// The unit file's contents, held in memory while the passes run. Units are
// addressed by index exactly as in the file; save_to() writes the file's
// exact bytes (18 per unit, in index order) when the run stops early and
// the unit file must stay on disk. The record number of each unit (the
// file's new_index) is kept in an array of its own, made when the first
// one is given (at the serialisation): the passes before need 16 bytes a
// unit.
#pragma once

#include <cstdint>
#include <vector>

#include "common/file_io.h"
#include "trie/unit.h"

namespace triemill {

class UnitStore {
 public:
  // Number of units created so far; also the index of the next new unit.
  std::int32_t count() const { return static_cast<std::int32_t>(units_.size()); }

  // The unit at `index`; requires 0 <= index < count().
  Unit& operator[](std::int32_t index) { return units_[static_cast<std::size_t>(index)]; }
  const Unit& operator[](std::int32_t index) const {
    return units_[static_cast<std::size_t>(index)];
  }

  // True when `index` names an existing unit.
  bool contains(std::int32_t index) const { return index >= 0 && index < count(); }

  // Makes room for `units` units without moving the store while it grows.
  void reserve(std::int32_t units) { units_.reserve(static_cast<std::size_t>(units)); }

  // The record number given to unit `index`, -1 while it has none.
  std::int32_t new_index(std::int32_t index) const {
    return new_index_.empty() ? -1 : new_index_[static_cast<std::size_t>(index)];
  }
  // Gives unit `index` the record number `record`.
  void set_new_index(std::int32_t index, std::int32_t record) {
    if (new_index_.empty()) new_index_.assign(units_.size(), -1);
    new_index_[static_cast<std::size_t>(index)] = record;
  }

  // Appends `unit` and returns its index; requires that no record number
  // has been given yet.
  std::int32_t append(const Unit& unit) {
    units_.push_back(unit);
    return count() - 1;
  }

  // The encoded unit file: 18 bytes per unit, in index order (what
  // save_to() writes, in one piece: for tests).
  std::vector<std::uint8_t> encode() const;

  // Writes the encoded units to `file` from its start; false on failure.
  bool save_to(const File& file) const;

 private:
  std::vector<Unit> units_;
  std::vector<std::int32_t> new_index_;  // empty until the first record number
};

}  // namespace triemill
