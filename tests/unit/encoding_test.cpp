// Converting UTF-8 word lists to the editor's code pages with iconv: the
// bytes each code page gives, the end of the text and the byte-order mark,
// and the exact complaint (line, U+XXXX or the bad bytes) when a list
// cannot be converted.
#include "common/encoding.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "test_files.h"
#include "trie/list_encoding.h"

namespace triemill {
namespace {

using testing::bytes;

std::optional<Converter> open_or_fail(const std::string& name, Converter::Direction d) {
  std::string error;
  std::optional<Converter> c = Converter::open(name, d, error);
  EXPECT_TRUE(c.has_value()) << name << ": " << error;
  return c;
}

TEST(ListEncoding, ConvertsToEachCodePageOrSaysWhereAndWhatStopsIt) {
  struct Case {
    const char* name;
    std::string list;      // UTF-8, as on disk
    std::string expected;  // the converted text, when it converts
    std::string fault;     // else "line N: what"
  };
  const std::string bom = "\xEF\xBB\xBF";
  const Case cases[] = {
      {"CP850", "caf\u00e9\nStra\u00dfe\n",
       "caf" + bytes({0x82}) + "\nStra" + bytes({0xE1}) + "e\n", ""},
      {"CP437", "caf\u00e9\nStra\u00dfe\n",
       "caf" + bytes({0x82}) + "\nStra" + bytes({0xE1}) + "e\n", ""},
      {"CP852", "\u017c\u00f3\u0142\u0107\n", bytes({0xBE, 0xA2, 0x88, 0x86, '\n'}), ""},
      {"CP866", "\u0449\u0443\u043a\u0430\n", bytes({0xE9, 0xE3, 0xAA, 0xA0, '\n'}), ""},
      {"ISO-8859-15", "caf\u00e9 \u20ac\n", "caf" + bytes({0xE9, ' ', 0xA4, '\n'}), ""},
      {"cp850", "\u00e9", bytes({0x82}), ""},  // names as iconv takes them
      // A byte-order mark at the very start is dropped; elsewhere it is
      // a character like any other, and no code page has it.
      {"CP850", bom + "caf\u00e9\n", "caf" + bytes({0x82, '\n'}), ""},
      {"CP850", "ab\n" + bom + "cd\n", "", "line 2: U+FEFF cannot be written in CP850"},
      // Carriage returns are converted like any byte (the reading rules
      // drop them later); the text ends at its first 0x1A, and nothing
      // after it is looked at.
      {"CP850", "caf\u00e9\r\nab\r\n", "caf" + bytes({0x82, '\r', '\n'}) + "ab\r\n", ""},
      {"CP850", "ab\ncaf\u00e9\x1a\u20ac\xff\n", "ab\ncaf" + bytes({0x82}), ""},
      {"CP850", "\x1a\xff", "", ""},
      {"CP850", "", "", ""},
      // A character the code page cannot hold, named with its line.
      {"CP437", "ab\ncd\n\u00e9\u20ac\n", "", "line 3: U+20AC cannot be written in CP437"},
      {"CP866", "caf\u00e9\n", "", "line 1: U+00E9 cannot be written in CP866"},
      {"CP850", "ab\n\U0001F600\n", "", "line 2: U+1F600 cannot be written in CP850"},
      {"CP850", "ab\r\ncd\r\n\u017c\r\n", "", "line 3: U+017C cannot be written in CP850"},
      // Bytes that are not UTF-8: the lead byte and the continuation
      // bytes after it.
      {"CP850", "ab\n\xc3(\n", "", "line 2: byte C3 is not valid UTF-8"},
      {"CP850", "\xff", "", "line 1: byte FF is not valid UTF-8"},
      {"CP850", "a\n\n\x80", "", "line 3: byte 80 is not valid UTF-8"},
      {"CP850", "\xed\xa0\x80", "", "line 1: bytes ED A0 80 are not valid UTF-8"},  // a surrogate
      {"CP850", "\xc0\xaf", "", "line 1: bytes C0 AF are not valid UTF-8"},         // overlong
      {"CP850", "ab\n\xe2\x82", "", "line 2: bytes E2 82 are not valid UTF-8"},     // cut short
      {"CP850", bom + "\xe2\x82", "", "line 1: bytes E2 82 are not valid UTF-8"},
      // iconv's own suffixes pass through: approximations, or skipping.
      {"CP850//TRANSLIT", "\u0153uvre \u20ac\n", "oeuvre EUR\n", ""},
      {"CP850//IGNORE",
       "a\u20acb\xff"
       "c\n",
       "abc\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " on \"" + c.list + "\"");
    std::optional<Converter> converter = open_or_fail(c.name, Converter::Direction::kFromUtf8);
    if (!converter) continue;
    std::string out = "left over";
    const std::optional<EncodingFault> fault = convert_word_list(c.list, *converter, out);
    if (c.fault.empty()) {
      EXPECT_FALSE(fault.has_value()) << fault->what;
      EXPECT_EQ(out, c.expected);
    } else {
      ASSERT_TRUE(fault.has_value()) << out;
      EXPECT_EQ("line " + std::to_string(fault->line) + ": " + fault->what, c.fault);
    }
  }
}

TEST(ListEncoding, FaultOffsetPointsIntoTheListAsOnDisk) {
  std::optional<Converter> c = open_or_fail("CP850", Converter::Direction::kFromUtf8);
  ASSERT_TRUE(c);
  const std::string list =
      "\xEF\xBB\xBF"
      "ab\ncd\xe2\x82\xac";
  std::string out;
  const std::optional<EncodingFault> fault = convert_word_list(list, *c, out);
  ASSERT_TRUE(fault);
  EXPECT_EQ(fault->offset, list.find('\xe2'));
  EXPECT_EQ(fault->line, 2u);
  // What was converted before it is kept.
  EXPECT_EQ(out, "ab\ncd");
}

TEST(ListEncoding, ConverterStartsAfreshForEveryText) {
  std::optional<Converter> c = open_or_fail("CP850", Converter::Direction::kFromUtf8);
  ASSERT_TRUE(c);
  std::string out;
  EXPECT_TRUE(c->convert("a\xe2\x82", out));
  EXPECT_FALSE(c->convert("\u00e9", out));  // no half character is left from before
  EXPECT_EQ(out, bytes({0x82}));
  // A long text needs more than one round of output room in UTF-16.
  std::optional<Converter> wide = open_or_fail("UTF-16LE", Converter::Direction::kFromUtf8);
  ASSERT_TRUE(wide);
  const std::string text(100000, 'x');
  EXPECT_FALSE(wide->convert(text, out));
  EXPECT_EQ(out.size(), 2 * text.size());
  EXPECT_EQ(out.substr(0, 4), bytes({'x', 0, 'x', 0}));
}

TEST(ListEncoding, BackToUtf8ForShowingStoredWords) {
  struct Case {
    const char* name;
    std::string in;
    std::string expected;
    std::string fault;
  };
  const Case cases[] = {
      {"CP850", "caf" + bytes({0x82}), "caf\u00e9", ""},
      {"CP850//TRANSLIT", "stra" + bytes({0xE1}) + "e", "stra\u00dfe",
       ""},  // the suffix is not for this side
      {"CP852", bytes({0xBE, 0xA2, 0x88, 0x86}), "\u017c\u00f3\u0142\u0107", ""},
      {"CP866", bytes({0xE9, 0xE3, 0xAA, 0xA0}), "\u0449\u0443\u043a\u0430", ""},
      {"CP1252", "ab" + bytes({0x81}) + "c", "", "byte 81 is not valid CP1252"},
      {"UTF-16LE", bytes({'a', 0, 'b'}), "", "byte 62 is not valid UTF-16LE"},  // cut short
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<Converter> converter = open_or_fail(c.name, Converter::Direction::kToUtf8);
    if (!converter) continue;
    std::string out;
    const std::optional<EncodingFault> fault = converter->convert(c.in, out);
    if (c.fault.empty()) {
      EXPECT_FALSE(fault.has_value()) << fault->what;
      EXPECT_EQ(out, c.expected);
    } else {
      ASSERT_TRUE(fault.has_value()) << out;
      EXPECT_EQ(fault->what, c.fault);
    }
  }
}

TEST(ListEncoding, UnknownNamesAreRefused) {
  for (const char* name : {"NO-SUCH-CODE-PAGE", "", "CP850x"}) {
    for (Converter::Direction d :
         {Converter::Direction::kFromUtf8, Converter::Direction::kToUtf8}) {
      std::string error;
      EXPECT_FALSE(Converter::open(name, d, error).has_value()) << name;
      EXPECT_EQ(error, "unknown encoding '" + std::string(name) + "'");
    }
  }
}

}  // namespace
}  // namespace triemill
