#include "look/trie_file.h"

#include <array>

#include "common/little_endian.h"
#include "common/resident_memory.h"
#include "format/word_text.h"
#include "look/letter_text.h"
#include "look/whole_file.h"

namespace triemill::look {
namespace {

Status damaged(std::string message) { return look_error(std::move(message)); }

std::string record_name(std::uint32_t i) { return "record " + std::to_string(i); }

// Decodes the `n` records at `data` into `records` and tells whether they
// pass check_records, in one pass over the bytes and one over a bit set of
// the jump records (their alternatives and jumps lead anywhere in the
// file): check_records, which finds the first offence and says what it
// is, is only needed when they do not.
bool decode_checked(const std::uint8_t* data, std::uint32_t n, std::vector<TrieRecord>& records) {
  // Made resident in one call, not faulted in a page at a time.
  // Every record is written below: records sized by the layout proof
  // already are not cleared again.
  if (records.size() != n) {
    records.clear();
    records.reserve(n);
    populate(records.data(), records.data() + n);
    records.resize(n);
  }
  TrieRecord* to = records.data();
  std::vector<std::uint64_t> jumps((n + 63) / 64, 0);
  // The letters no word can hold, and jump records (letter 0), by letter.
  std::array<std::uint8_t, 256> kind{};
  for (int c = 0; c < 256; ++c) kind[c] = impossible_letter(static_cast<std::uint8_t>(c)) ? 1 : 0;
  kind[0] = 2;
  bool fine = true;
  bool after_parent = false;  // the record before is ordinary and has a next level
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint32_t word = load_le32(data + std::size_t{i} * TrieRecord::kEncodedLength);
    TrieRecord& r = to[i];
    r.letter = record_word_letter(word);
    r.flags = record_word_flags(word);
    r.link = record_word_link(word);
    const std::uint8_t k = kind[r.letter];
    fine &= !r.has_unknown_flags() && k != 1 && r.link < n;
    if (k == 2) {
      jumps[i >> 6] |= std::uint64_t{1} << (i & 63);
      fine &= r.link != 0 && r.flags == NO_CHILD && after_parent;
      after_parent = false;
    } else {
      after_parent = r.has_child();
    }
  }
  fine &= !after_parent;  // the last record has no next level after it
  if (!fine) return false;
  const auto is_jump = [&jumps](std::uint32_t i) { return (jumps[i >> 6] >> (i & 63) & 1) != 0; };
  for (std::uint32_t i = 0; i < n; ++i) {
    const TrieRecord& r = to[i];
    // A jump's link is not 0, and an ordinary record's link 0 is record 0,
    // which is no jump once the first pass has passed it.
    if (is_jump(r.link)) return false;
  }
  return true;
}

}  // namespace

Status check_records(const std::vector<TrieRecord>& records) {
  const auto n = static_cast<std::uint32_t>(records.size());
  for (std::uint32_t i = 0; i < n; ++i) {
    const TrieRecord& r = records[i];
    if (r.has_unknown_flags()) {
      return damaged(record_name(i) + " has unknown flag bits set (byte 1 holds " +
                     hex_byte(r.flag_byte()) + ")");
    }
    if (impossible_letter(r.letter)) {
      return damaged(record_name(i) + " holds the letter " + letter_text(r.letter) +
                     ", which no word list gives");
    }
    if (r.link >= n) {
      return damaged(record_name(i) + " links to record " + std::to_string(r.link) +
                     ", beyond the end of the file (" + std::to_string(n) + " records)");
    }
    if (r.is_jump()) {
      if (r.link == 0) return damaged("jump " + record_name(i) + " leads nowhere (link 0)");
      if (r.word_end() || r.has_child()) {
        return damaged("jump " + record_name(i) + " has flags " + hex_byte(r.flags) +
                       " (a jump has NO_CHILD alone)");
      }
      if (i == 0 || records[i - 1].is_jump() || !records[i - 1].has_child()) {
        return damaged("jump " + record_name(i) +
                       " is not the head of the next level of the record before it");
      }
      if (records[r.link].is_jump()) {
        return damaged("jump " + record_name(i) + " leads to jump record " +
                       std::to_string(r.link));
      }
    } else if (r.link != 0 && records[r.link].is_jump()) {
      return damaged(record_name(i) + " has jump record " + std::to_string(r.link) +
                     " as its alternative");
    }
    if (r.has_child() && i + 1 == n) {
      return damaged(record_name(i) +
                     " has a next level beyond the end of the file (NO_CHILD is clear)");
    }
  }
  return std::nullopt;
}

Status decode_trie_file(std::string_view bytes, TrieFile& file) {
  if (bytes.empty()) return damaged("the file is empty");
  if (bytes.size() % TrieRecord::kEncodedLength != 0) {
    return damaged("its size, " + std::to_string(bytes.size()) + " bytes, is not a multiple of 4");
  }
  const std::size_t n = bytes.size() / TrieRecord::kEncodedLength;
  if (n > kMaxRecords) {
    return damaged("it holds " + std::to_string(n) + " records, more than the " +
                   std::to_string(kMaxRecords) + " a trie file can link");
  }
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
#ifdef TRIEMILL_UNCHECKED_LOAD
  // The bench build that leaves the check out: the records as they are,
  // the depth at its bound (--stats adds its figures up itself).
  file.records.reserve(n);
  populate(file.records.data(), file.records.data() + n);
  file.records.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t word = load_le32(data + i * TrieRecord::kEncodedLength);
    file.records[i] =
        TrieRecord{record_word_letter(word), record_word_flags(word), record_word_link(word)};
  }
  file.shape = TrieShape{};
  file.shape.depth = kMaxWordLength;
  return std::nullopt;
#endif
  // Files as the compiler writes them are proven sound in two passes; any
  // other file, damaged or not, gets the full check and its message.
  if (prove_written_layout(data, static_cast<std::uint32_t>(n), file.records, file.shape)) {
    return std::nullopt;
  }
  if (!decode_checked(data, static_cast<std::uint32_t>(n), file.records)) {
    if (Status s = check_records(file.records)) return s;
  }
  return analyse_shape(file.records, file.shape);
}

Status read_trie_bytes(const std::string& path, std::string& bytes) {
  std::string reason;
  switch (read_whole_file(path, TrieRecord::kMaxFileBytes, bytes, reason)) {
    case WholeFile::kRead:
      return std::nullopt;
    case WholeFile::kTooLong:
      return damaged("it is longer than " + std::to_string(TrieRecord::kMaxFileBytes) +
                     " bytes, the largest trie file (" + std::to_string(kMaxRecords) + " records)");
    case WholeFile::kFailed:
      break;
  }
  return damaged(reason);
}

}  // namespace triemill::look
