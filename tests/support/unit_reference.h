// Straightforward forms of what the compiler does faster, for the tests to
// hold it against: folding a suffix into a hash one byte at a time,
// inserting a word by walking every chain to its end, comparing two
// sub-tries unit by unit, and the bytes of the unit and trie files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "format/trie_record.h"
#include "format/unit.h"
#include "output/record_list.h"
#include "trie/unit_store.h"

namespace triemill::testing {

// Folds `suffix` (bytes as read, not lower-cased) into `hash` one byte at
// a time and returns the result. An empty suffix leaves the hash unchanged.
std::uint32_t update_hash(std::uint32_t hash, std::string_view suffix);

// Inserts `word` (2 bytes or more are stored) the plain way: one
// update_hash call per unit passed through, chains walked to their end, no
// unit limit.
void insert_plainly(UnitStore& store, std::string_view word);

// Whether the chains headed by `a` and `b` (0 = empty chain) spell the
// same sub-trie: the same letters, the same word ends and equal sub-tries
// below each letter, whatever the order of the letters; jump units are
// passed through in both chains. Compares unit by unit, recursively.
bool same_subtrie(const UnitStore& store, std::int32_t a, std::int32_t b);

// The unit read from its 18-byte form at `in`, and its new_index field.
Unit decode_unit(const std::uint8_t* in);
std::int32_t new_index_of(const std::uint8_t* in);

// The store whose unit file is `bytes` (18 bytes a unit, record numbers
// included); a trailing partial unit is dropped.
UnitStore decode_units(const std::vector<std::uint8_t>& bytes);

// The unit file that save_to() writes for `store`.
std::vector<std::uint8_t> unit_file_bytes(const UnitStore& store);

// The trie file of `records`: 4 bytes per record, in order.
std::vector<std::uint8_t> encode_records(const std::vector<TrieRecord>& records);

// The trie file that write_to() writes for `records` (of a link wider than
// 20 bits only the low 20 are there).
std::vector<std::uint8_t> trie_file_bytes(const RecordList& records);

// The records of `records` whole, links as link() gives them.
std::vector<TrieRecord> records_of(const RecordList& records);

}  // namespace triemill::testing
