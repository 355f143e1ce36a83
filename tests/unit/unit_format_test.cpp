// The byte layouts of units and records, and the suffix hash.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "format/trie_record.h"
#include "format/unit.h"
#include "trie/unit_store.h"
#include "unit_reference.h"

namespace triemill {
namespace {

using testing::update_hash;

// The top byte of the hash counts characters and the low 24 bits hold their mix: 0x02000510
// already counts two, so adding "at" gives a count of 04. An empty suffix leaves the hash as it
// was.
TEST(SuffixHash, WorkedValues) {
  struct Case {
    std::uint32_t before;
    const char* suffix;
    std::uint32_t after;
  };
  const Case cases[] = {
      {0x00000000, "a", 0x01000010},  {0x00000000, "at", 0x02000510},
      {0x00000000, "ar", 0x02000310}, {0x00000000, "abcd", 0x04121305},
      {0x02000510, "at", 0x04001515}, {0x01000005, "r", 0x02000003},
      {0x12345678, "", 0x12345678},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(update_hash(c.before, c.suffix), c.after) << c.suffix;
  }
}

TEST(SuffixHash, CountWrapsAfter256Characters) {
  const std::string suffix(256, 'q');
  // The count has eight bits, so 256 characters bring it back to 0.
  EXPECT_EQ(folded_count(update_hash(0, suffix)), 0u);
  // 130 sets the topmost bit of the hash, so a count read as signed would show here.
  EXPECT_EQ(folded_count(update_hash(0, std::string(130, 'q'))), 130u);
}

TEST(UnitEncoding, LittleEndianFieldsInOrder) {
  Unit u;
  u.letter = 'c';
  u.flags = Unit::kWordEnd;
  u.child = 0x01020304;
  u.alt = 0x0A0B0C0D;
  u.hash = 0x05021717;
  std::uint8_t bytes[Unit::kEncodedLength];
  // The new index is no field of the unit; it is passed in and lands in bytes 10 to 13, between
  // `alt` and `hash`, with -1 as four 0xFF bytes.
  u.encode_to(bytes, -1);
  const std::vector<std::uint8_t> expected = {'c',  0x10, 0x04, 0x03, 0x02, 0x01, 0x0D, 0x0C, 0x0B,
                                              0x0A, 0xFF, 0xFF, 0xFF, 0xFF, 0x17, 0x17, 0x02, 0x05};
  EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + sizeof bytes), expected);
  EXPECT_EQ(testing::decode_unit(bytes), u);
  EXPECT_EQ(testing::new_index_of(bytes), -1);
}

TEST(UnitEncoding, UnitFiveLivesAtByte90) {
  UnitStore store;
  for (int i = 0; i < 6; ++i) {
    Unit u;
    u.letter = static_cast<std::uint8_t>('a' + i);
    store.append(u);
  }
  const std::vector<std::uint8_t> bytes = testing::unit_file_bytes(store);
  // Units are packed at 18 bytes with no header: 6 * 18 = 108, and unit 5 starts at 5 * 18 = 90.
  // The size must hold before byte 90 is read.
  ASSERT_EQ(bytes.size(), 108u);
  EXPECT_EQ(bytes[90], 'f');
  EXPECT_EQ(testing::decode_units(bytes)[5], store[5]);
}

TEST(RecordEncoding, RoundTripsTheDocumentedBytes) {
  struct Case {
    TrieRecord record;
    std::vector<std::uint8_t> bytes;
  };
  const Case cases[] = {
      {{'c', 0, 0}, {0x63, 0x00, 0x00, 0x00}},
      {{'a', 0, 3}, {0x61, 0x00, 0x03, 0x00}},
      {{'t', WORD_END | NO_CHILD, 5}, {0x74, 0x30, 0x05, 0x00}},
      {{0, NO_CHILD, 1}, {0x00, 0x20, 0x01, 0x00}},
      {{'x', WORD_END, 0xFABCD}, {'x', 0x1F, 0xCD, 0xAB}},
  };
  for (const Case& c : cases) {
    std::uint8_t bytes[TrieRecord::kEncodedLength];
    c.record.encode_to(bytes);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + 4), c.bytes);
    // Decoding starts from the listed bytes, not the encoder's output, so matching mistakes in
    // both directions cannot cancel out.
    EXPECT_EQ(TrieRecord::decode_from(c.bytes.data()), c.record);
  }
}

}  // namespace
}  // namespace triemill
