// The records of the trie file as the compiler holds them: one record word
// per record (see trie_record.h), so that the file's bytes come from a word
// by storing it low byte first.
//
// Between the serialisation and the link fixup a link holds a unit index.
// Within the default unit limit every index fits the record's 20 bits. A
// store of more than kMaxRecords units (--large) may have indices of up to
// UnitStore::kLinkBits bits: the bits above the 20th are kept in a byte
// array of their own, made only for such a store, and dropped as the
// fixup puts a record number in their place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/file_io.h"
#include "common/limits.h"
#include "format/trie_record.h"

namespace triemill {

// The passes over the records (serialisation and link fixup) print a
// progress line whenever the count of records reaches a multiple of this.
inline constexpr std::size_t kRecordsPerProgressLine = 64;

class RecordList {
 public:
  // Records encoded and written at a time by write_to().
  static constexpr std::size_t kBlockRecords = std::size_t{1} << 14;

  // Makes room for every record that a store of `units` units can give
  // (at most kMaxRecords), without moving while it grows, and keeps the
  // high link bits apart when unit indices can need them. Requires an
  // empty list.
  void prepare(std::int32_t units);

  std::size_t size() const { return words_.size(); }
  bool empty() const { return words_.empty(); }

  // Appends a record; `flags` holds WORD_END and NO_CHILD only, and `link`
  // is below 2^20, or below 2^UnitStore::kLinkBits after prepare() for a
  // store of more than kMaxRecords units.
  void push(std::uint8_t letter, std::uint8_t flags, std::uint32_t link) {
    words_.push_back(pack_record_word(letter, flags, link));
    if (wide_) high_.push_back(static_cast<std::uint8_t>(link >> kRecordLinkBits));
  }

  // The fields of record `i`; each requires i < size().
  std::uint8_t letter(std::size_t i) const { return record_word_letter(words_[i]); }
  std::uint32_t link(std::size_t i) const {
    const std::uint32_t low = record_word_link(words_[i]);
    return wide_ ? low | (std::uint32_t{high_[i]} << kRecordLinkBits) : low;
  }

  // Replaces the link of each record from `first` to before `end` by
  // `number(link)`, a record number below kMaxRecords, in order; stops at
  // the first record for which `number` gives a negative value, leaving it
  // and those after it as they are. Returns that record, or `end`.
  template <typename Number>
  std::size_t relink(std::size_t first, std::size_t end, Number&& number) {
    return wide_ ? relink_in<true>(first, end, number) : relink_in<false>(first, end, number);
  }

  // Writes the trie file's bytes for all records to `file` from its start,
  // kBlockRecords records to a write; false when a write fails (`file`
  // then holds the blocks before it and what reached it of that one).
  bool write_to(const File& file) const;

 private:
  template <bool kWide, typename Number>
  std::size_t relink_in(std::size_t first, std::size_t end, Number& number) {
    std::uint32_t* const words = words_.data();
    std::uint8_t* const high = kWide ? high_.data() : nullptr;
    for (std::size_t i = first; i < end; ++i) {
      const std::uint32_t w = words[i];
      std::uint32_t link = record_word_link(w);
      if constexpr (kWide) link |= std::uint32_t{high[i]} << kRecordLinkBits;
      const std::int32_t record = number(link);
      if (record < 0) return i;
      words[i] = with_record_word_link(w, static_cast<std::uint32_t>(record));
      if constexpr (kWide) high[i] = 0;
    }
    return end;
  }

  std::vector<std::uint32_t> words_;
  std::vector<std::uint8_t> high_;  // link bits 20 and up, one byte a record, when wide_
  bool wide_ = false;
};

}  // namespace triemill
