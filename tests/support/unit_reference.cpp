/*
 * Builds a trie of units word by word, compares subtries letter by letter, and converts units and
 * records to and from their encoded bytes. insert_plainly grows a UnitStore in which child leads
 * to the next letter, alt to an alternative at the same position, and 0 means none. Whole-file
 * bytes come from running the store's or list's own writer against an in-memory file.
 */
#include "unit_reference.h"

#include <string>

#include "common/file_io.h"
#include "common/little_endian.h"
#include "format/word_text.h"
#include "memory_files.h"

namespace triemill::testing {
namespace {

// Writes a file through `write` into memory and returns its bytes.
template <typename Write>
std::vector<std::uint8_t> written_bytes(Write write) {
  MemoryFiles files;
  File file = create_read_write("file", false, files);
  std::string bytes;
  // The file is closed before its content is fetched; any failed step gives an empty vector.
  if (!file.is_open() || !write(file) || !file.close() || !files.get("file", bytes)) return {};
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace

std::uint32_t update_hash(std::uint32_t hash, std::string_view suffix) {
  // Taken once from the incoming hash, so every letter of the suffix is mixed with the same k.
  // Letters go to shifts 0, 8, 16 and then 0 again, so a fourth lands on the first.
  const std::uint32_t k = hash_mixing_byte(hash);
  unsigned shift = 0;
  for (char ch : suffix) {
    const std::uint32_t c = static_cast<std::uint8_t>(ch);
    hash ^= ((c ^ k) & 0xFF) << shift;
    hash += std::uint32_t{1} << kFoldedCountShift;
    shift += 8;
    if (shift > 16) shift = 0;
  }
  return hash;
}

void insert_plainly(UnitStore& s, std::string_view w) {
  const std::size_t n = w.size();
  if (n < 2) return;
  std::size_t p = 0;
  std::int32_t prev = 0;
  bool sibling = false;
  if (s.count() > 0) {
    std::int32_t cur = 0;
    for (;;) {
      const std::uint8_t want = lower_letter(static_cast<std::uint8_t>(w[p]));
      std::int32_t i = cur, match = -1;
      for (;;) {
        prev = i;
        if (s[i].letter == want) {
          match = i;
          break;
        }
        if (s[i].alt == 0) break;
        i = s[i].alt;
      }
      // prev is now the last unit of the chain, and the new letter hangs from its alt. After bat,
      // adding bad passes units 0 and 1, stops at t in unit 2, and d becomes unit 3 with unit 2's
      // alt set to 3.
      if (match < 0) {
        sibling = true;
        break;
      }
      Unit m = s[match];
      if (p + 1 < n) {
        m.hash = update_hash(m.hash, w.substr(p + 1));
      } else {
        m.flags |= Unit::kWordEnd;
      }
      s.set(match, m);
      prev = match;
      cur = s[match].child;
      // The whole word was already spelled, so only flags and hashes changed.
      if (++p == n) return;
      if (cur == 0) break;
    }
  }
  for (; p < n; ++p) {
    Unit u;
    u.letter = lower_letter(static_cast<std::uint8_t>(w[p]));
    u.flags = p + 1 == n ? Unit::kWordEnd : 0;
    u.hash = update_hash(0, w.substr(p + 1));
    const std::int32_t index = s.append(u);
    // Read after the append because in an empty store prev and index are both 0; that first unit
    // gets no link to itself.
    Unit before = s[prev];
    if (sibling) {
      before.alt = index;
      sibling = false;
    } else if (index != 0) {
      before.child = index;
    }
    s.set(prev, before);
    prev = index;
  }
}

// Order within a chain does not matter: each letter of the first is looked up from the head of the
// second, passing over units with letter 0. The final counts catch letters only the second has, as
// with x against x, y. Hashes are not compared.
bool same_subtrie(const UnitStore& store, std::int32_t a, std::int32_t b) {
  std::int16_t count_a = 0;
  std::int16_t count_b = 0;
  const std::int32_t head_b = b;
  for (std::int32_t ia = a; ia != 0;) {
    const Unit& ua = store[ia];
    if (ua.letter == 0) {
      ia = ua.alt;
      continue;
    }
    ++count_a;
    std::int32_t ib = head_b;
    while (ib != 0 && store[ib].letter != ua.letter) ib = store[ib].alt;
    if (ib == 0) return false;
    const Unit& ub = store[ib];
    if (ua.word_end() != ub.word_end()) return false;
    if (ua.child != 0 && ub.child != 0) {
      if (!same_subtrie(store, ua.child, ub.child)) return false;
    } else if (ua.child != 0 || ub.child != 0) {
      return false;
    }
    ia = ua.alt;
  }
  for (std::int32_t ib = head_b; ib != 0; ib = store[ib].alt) {
    if (store[ib].letter != 0) ++count_b;
  }
  return count_a == count_b;
}

Unit decode_unit(const std::uint8_t* in) {
  Unit u;
  u.letter = in[0];
  // Bytes 10 to 13 are left to new_index_of.
  u.flags = in[1];
  u.child = static_cast<std::int32_t>(load_le32(in + 2));
  u.alt = static_cast<std::int32_t>(load_le32(in + 6));
  u.hash = load_le32(in + 14);
  return u;
}

std::int32_t new_index_of(const std::uint8_t* in) {
  return static_cast<std::int32_t>(load_le32(in + 10));
}

UnitStore decode_units(const std::vector<std::uint8_t>& bytes) {
  UnitStore store;
  const std::size_t n = bytes.size() / Unit::kEncodedLength;
  store.reserve(static_cast<std::int32_t>(n));
  for (std::size_t i = 0; i < n; ++i) {
    store.append(decode_unit(bytes.data() + i * Unit::kEncodedLength));
  }
  // set_new_index addresses units by position, so this pass follows the appends.
  for (std::size_t i = 0; i < n; ++i) {
    const std::int32_t record = new_index_of(bytes.data() + i * Unit::kEncodedLength);
    if (record != -1) store.set_new_index(static_cast<std::int32_t>(i), record);
  }
  return store;
}

std::vector<std::uint8_t> unit_file_bytes(const UnitStore& store) {
  return written_bytes([&store](const File& file) { return store.save_to(file); });
}

std::vector<std::uint8_t> encode_records(const std::vector<TrieRecord>& records) {
  std::vector<std::uint8_t> bytes(records.size() * TrieRecord::kEncodedLength);
  for (std::size_t i = 0; i < records.size(); ++i) {
    records[i].encode_to(bytes.data() + i * TrieRecord::kEncodedLength);
  }
  return bytes;
}

std::vector<std::uint8_t> trie_file_bytes(const RecordList& records) {
  return written_bytes([&records](const File& file) { return records.write_to(file); });
}

std::vector<TrieRecord> records_of(const RecordList& records) {
  const std::vector<std::uint8_t> bytes = trie_file_bytes(records);
  std::vector<TrieRecord> v;
  for (std::size_t i = 0; i < records.size(); ++i) {
    TrieRecord r = TrieRecord::decode_from(bytes.data() + i * TrieRecord::kEncodedLength);
    // The link comes from the list itself, not from the decoded bytes.
    r.link = records.link(i);
    v.push_back(r);
  }
  return v;
}

}  // namespace triemill::testing
