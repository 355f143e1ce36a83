// A trie file read into memory and checked, so that every walk over it
// ends and finds what the editor's spell checker would find.
//
// The file is a plain array of 4-byte records (see format/trie_record.h).
// Besides decoding, the check enforces what the compiler guarantees about
// every file it writes; a file that breaks any of it is damaged or foreign:
//   - the size is a non-zero multiple of 4 bytes, the file holds at most
//     kMaxRecords records (common/limits.h), bits 6-7 of byte 1 are 0;
//   - no letter is A-Z, a line feed, a carriage return or 0x1A (no word
//     list can give them: reading drops or ends at them, or lower-cases);
//   - every link names a record of the file; a record without NO_CHILD is
//     not the last one (its next level starts at the record after it);
//   - a jump record has NO_CHILD and not WORD_END, is the head of the next
//     level of the ordinary record before it, and leads to an ordinary
//     record; no alternative link leads to a jump record;
//   - along each chain no letter appears twice; no path loops; no word is
//     longer than kMaxWordLength; the trie spelled, with shared chains
//     counted once per use, has at most kMaxTrieNodes nodes.
// Together these bound every chain walk by 256 records and every descent
// by kMaxWordLength levels.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/status.h"
#include "format/trie_record.h"
#include "look/look_exit.h"
#include "look/trie_shape.h"

namespace triemill::look {

struct TrieFile {
  std::vector<TrieRecord> records;
  TrieShape shape;  // what the check's walk found

  std::uint32_t size() const { return static_cast<std::uint32_t>(records.size()); }
  const TrieRecord& operator[](std::uint32_t i) const { return records[i]; }

  // The first ordinary record of the chain whose head is `head`: the head
  // itself, or where a jump record at the head leads.
  std::uint32_t chain_start(std::uint32_t head) const {
    return records[head].is_jump() ? records[head].link : head;
  }
};

// Decodes and checks the bytes of a trie file. On failure `file` is
// unspecified and the message (exit code kLookError, no file name, no line
// feed) says what is wrong and where.
Status decode_trie_file(std::string_view bytes, TrieFile& file);

// The bytes of the whole file at `path`, for decode_trie_file; a file
// that cannot be read fails with the system's reason. No more than
// TrieRecord::kMaxFileBytes + 1 bytes are read: a longer file is refused
// (a regular one by its size, before reading).
Status read_trie_bytes(const std::string& path, std::string& bytes);

// The record checks that need no walk (all but the last item above), in
// record order; the first offence is reported.
Status check_records(const std::vector<TrieRecord>& records);

}  // namespace triemill::look
