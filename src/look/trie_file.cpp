#include "look/trie_file.h"

#include "format/word_text.h"
#include "look/letter_text.h"
#include "look/whole_file.h"

namespace triemill::look {
namespace {

Status damaged(std::string message) { return look_error(std::move(message)); }

std::string record_name(std::uint32_t i) { return "record " + std::to_string(i); }

// True for the bytes that no word the compiler stores can hold.
bool impossible_letter(std::uint8_t c) {
  return (c >= 'A' && c <= 'Z') || c == '\n' || c == '\r' ||
         c == static_cast<std::uint8_t>(kEndOfText);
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
  file.records.resize(n);
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  TrieRecord* to = file.records.data();
  for (std::size_t i = 0; i < n; ++i) {
    to[i] = TrieRecord::decode_from(data + i * TrieRecord::kEncodedLength);
  }
  if (Status s = check_records(file.records)) return s;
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
