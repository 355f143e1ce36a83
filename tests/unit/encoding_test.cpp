// Converting UTF-8 word lists to the editor's code pages with iconv: the
// bytes each code page gives, the end of the text and the byte-order mark,
// and the exact complaint (line, U+XXXX or the bad bytes) when a list
// cannot be converted; decomposed letters composed first (NFC), and the
// words a code page cannot hold left out on request.
#include "common/encoding.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/normal_form.h"
#include "format/list_encoding.h"
#include "test_files.h"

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

TEST(ListEncoding, DecomposedLettersAreComposedBeforeConverting) {
  struct Case {
    const char* name;
    std::string list;      // UTF-8 with decomposed letters
    std::string expected;  // the converted text
  };
  const Case cases[] = {
      {"CP850", "cafe\u0301\n", "caf" + bytes({0x82, '\n'})},
      {"CP850", "u\u0308ber\r\nab\n", bytes({0x81}) + "ber\r\nab\n"},
      // Three umlauts in one word, and a precomposed letter beside them.
      {"CP850", "U\u0308bergro\u0308\u00dfena\u0308nderung\n",
       bytes({0x9A}) + "bergr" + bytes({0x94, 0xE1}) + "en" + bytes({0x84}) + "nderung\n"},
      {"CP852", "ab\ndvor\u030ca\u0301k\n", "ab\ndvo" + bytes({0xFD, 0xA0}) + "k\n"},
      // The approximations and the skipping see the composed letter too.
      {"CP850//TRANSLIT", "cafe\u0301\n", "caf" + bytes({0x82, '\n'})},
      {"CP850//IGNORE", "cafe\u0301\n", "caf" + bytes({0x82, '\n'})},
      // The last line without a line feed, after a byte-order mark.
      {"CP850",
       "\xEF\xBB\xBF"
       "ab\ne\u0301",
       "ab\n" + bytes({0x82})},
      // What NFC does beyond Latin letters, seen in UTF-8: Hangul jamo
      // joined by rule, a vowel sign that is the second of a pair
      // without being a combining mark, marks put in their order,
      // singletons and exclusions replaced, and marks no letter takes.
      {"UTF-8", "\u1100\u1161\u11a8\n", "\uac01\n"},
      {"UTF-8", "\u0b47\u0b3e\n", "\u0b4b\n"},
      {"UTF-8", "a\u0307\u0323\n", "\u1ea1\u0307\n"},
      {"UTF-8", "\u2126 \u212b \uf900\n", "\u03a9 \u00c5 \u8c48\n"},
      {"UTF-8", "\u0958\n", "\u0915\u093c\n"},
      {"UTF-8", "x\u0301 \u00e9\n", "x\u0301 \u00e9\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " on \"" + c.list + "\"");
    std::optional<Converter> converter = open_or_fail(c.name, Converter::Direction::kFromUtf8);
    if (!converter) continue;
    std::string out;
    const std::optional<EncodingFault> fault = convert_word_list(c.list, *converter, out);
    EXPECT_FALSE(fault.has_value()) << fault->what;
    EXPECT_EQ(out, c.expected);
  }
}

TEST(ListEncoding, FaultsAfterComposingKeepTheirLineAndPointIntoTheList) {
  struct Case {
    std::string list;
    std::size_t line;
    std::size_t offset;  // in the list as given
    std::string what;
  };
  const Case cases[] = {
      // Not UTF-8 on a line after a composed one: the bytes where they are.
      {"cafe\u0301\nab\nd\xe9t\xc3\xa9\n", 3, 11, "byte E9 is not valid UTF-8"},
      // ... or on the composed line itself, composed up to them: the
      // offset of a line that NFC changed is that of its start.
      {"ab\ncafe\u0301\xff\n", 2, 3, "byte FF is not valid UTF-8"},
      // A composed letter the code page lacks: the start of its line.
      {"u\u0308\ndvor\u030cak\n", 2, 4, "U+0159 cannot be written in CP850"},
      // A line NFC leaves alone keeps the exact offset.
      {"e\u0301\nab\u20ac\n", 2, 6, "U+20AC cannot be written in CP850"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    std::optional<Converter> converter = open_or_fail("CP850", Converter::Direction::kFromUtf8);
    ASSERT_TRUE(converter);
    std::string out;
    const std::optional<EncodingFault> fault = convert_word_list(c.list, *converter, out);
    ASSERT_TRUE(fault.has_value()) << out;
    EXPECT_EQ(fault->line, c.line);
    EXPECT_EQ(fault->offset, c.offset);
    EXPECT_EQ(fault->what, c.what);
  }
}

TEST(ComposeLines, TextAlreadyInNfcIsLeftAlone) {
  for (const std::string& text :
       {std::string("ab\ncd"), std::string(""), std::string("caf\u00e9 \u00c5 \uac01 \u0159\n"),
        std::string("x\u0301\n"),          // a mark no letter before it takes
        std::string("x\u0301\xff\n"),      // not UTF-8: for the conversion to report
        std::string("\u0301\n\u0308")}) {  // marks that begin lines
    SCOPED_TRACE(text);
    std::string out = "untouched";
    EXPECT_FALSE(compose_lines(text, out));
    EXPECT_EQ(out, "untouched");
  }
  // Only the lines that change are composed; the others stay byte for byte.
  std::string out;
  ASSERT_TRUE(compose_lines("\u0301\nx\u0301\ne\xff\u0301\nA\u030a\xff\n\xc3", out));
  EXPECT_EQ(out, "\u0301\nx\u0301\ne\xff\u0301\n\u00c5\xff\n\xc3");
}

// A list with the lines that `lacks` says the encoding cannot hold, and
// the same list without them, as skipping them by hand would give.
struct ListWithGaps {
  std::string list;
  std::string kept;
  std::vector<std::size_t> gaps;  // the lines left out
};

ListWithGaps list_with_gaps(std::size_t lines, std::size_t every, const std::string& word,
                            const std::string& unencodable) {
  ListWithGaps l;
  for (std::size_t n = 1; n <= lines; ++n) {
    const std::string line = (n % every == 0 ? unencodable : word) + std::to_string(n) + "\n";
    l.list += line;
    if (n % every == 0) {
      l.gaps.push_back(n);
    } else {
      l.kept += line;
    }
  }
  return l;
}

TEST(ListEncoding, SkippingLeavesOutTheWordsTheEncodingCannotHold) {
  std::optional<Converter> c = open_or_fail("CP850", Converter::Direction::kFromUtf8);
  ASSERT_TRUE(c);
  const std::string list =
      "\xEF\xBB\xBF"
      "caf\u00e9\r\n"
      "dvor\u030cak\r\n"  // decomposed: composed, then left out
      "ab\n"
      "\u20acuro\n"
      "\n"
      "\U0001F600\x01x\n"  // a control byte stays in the word
      "Stra\u00dfe\n"
      "l\u00e2st\u0159";  // the last line, without a line feed
  std::string out;
  SkippedWords skipped;
  const std::optional<EncodingFault> fault = convert_word_list(list, *c, out, &skipped);
  ASSERT_FALSE(fault.has_value()) << fault->what;
  EXPECT_EQ(out, "caf" + bytes({0x82}) + "\r\nab\n\nStra" + bytes({0xE1}) + "e\n");
  EXPECT_EQ(skipped.count, 4u);
  ASSERT_EQ(skipped.first.size(), 4u);
  const struct {
    std::size_t line;
    std::string text;
    long character;
  } expected[] = {{2, "dvor\u030cak", 0x159},
                  {4, "\u20acuro", 0x20AC},
                  {6, "\U0001F600\x01x", 0x1F600},
                  {8, "l\u00e2st\u0159", 0x159}};
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(skipped.first[k].line, expected[k].line);
    EXPECT_EQ(skipped.first[k].text, expected[k].text);
    EXPECT_EQ(skipped.first[k].character, expected[k].character);
    EXPECT_FALSE(skipped.first[k].cut);
  }
  // Without skipping the first of them stops the conversion.
  const std::optional<EncodingFault> stop = convert_word_list(list, *c, out);
  ASSERT_TRUE(stop);
  EXPECT_EQ(stop->line, 2u);
}

TEST(ListEncoding, SkippingCountsAllButKeepsTheFirstTenAcrossALongList) {
  // More than one look-ahead window of text: 300,000 lines, every 9,973rd
  // one with a euro sign.
  const ListWithGaps l = list_with_gaps(300000, 9973, "caf\u00e9", "\u20ac");
  ASSERT_GT(l.list.size(), std::size_t{3} << 20);
  std::optional<Converter> c = open_or_fail("CP850", Converter::Direction::kFromUtf8);
  ASSERT_TRUE(c);
  std::string out, by_hand;
  SkippedWords skipped;
  ASSERT_FALSE(convert_word_list(l.list, *c, out, &skipped));
  ASSERT_FALSE(c->convert(l.kept, by_hand));
  EXPECT_TRUE(out == by_hand);
  EXPECT_EQ(skipped.count, l.gaps.size());
  ASSERT_EQ(skipped.first.size(), SkippedWords::kKept);
  for (std::size_t k = 0; k < SkippedWords::kKept; ++k) {
    EXPECT_EQ(skipped.first[k].line, l.gaps[k]);
    EXPECT_EQ(skipped.first[k].text, "\u20ac" + std::to_string(l.gaps[k]));
  }
}

TEST(ListEncoding, SkippingGivesTheTextOfTheKeptLinesInAnyEncoding) {
  // Encodings that are not ASCII with more: EBCDIC, two bytes a character
  // (no room beyond U+FFFF), and one that shifts between character sets
  // with escape sequences, whose state must run on over the gaps.
  struct Case {
    const char* name;
    std::string word;
    std::string unencodable;
  };
  const Case cases[] = {
      {"IBM037", "caf\u00e9", "\u20ac"},
      {"UCS-2LE", "\u0449\u0443\u043a\u0430", "\U0001F600"},
      {"ISO-2022-JP", "\u65e5\u672c", "caf\u00e9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ListWithGaps l = list_with_gaps(40, 3, c.word, c.unencodable);
    std::optional<Converter> converter = open_or_fail(c.name, Converter::Direction::kFromUtf8);
    if (!converter) continue;
    std::string out, by_hand;
    SkippedWords skipped;
    const std::optional<EncodingFault> fault = convert_word_list(l.list, *converter, out, &skipped);
    ASSERT_FALSE(fault.has_value()) << fault->what;
    ASSERT_FALSE(converter->convert(l.kept, by_hand));
    EXPECT_EQ(out, by_hand);
    EXPECT_EQ(skipped.count, l.gaps.size());
    ASSERT_FALSE(skipped.first.empty());
    EXPECT_EQ(skipped.first[0].line, 3u);
  }
}

TEST(ListEncoding, SkippingStillStopsAtBytesThatAreNotUtf8) {
  struct Case {
    std::string list;
    std::string fault;  // "line N: what"
  };
  const Case cases[] = {
      // Later in a line that is left out.
      {"ab\nx\u20ac\xff\ncd\n", "line 2: byte FF is not valid UTF-8"},
      // After a line left out, and in the first look-ahead window.
      {"ab\n\u20ac\ncd\n\xc3(\n", "line 4: byte C3 is not valid UTF-8"},
      // Before any line is left out.
      {"\xe9\n\u20ac\n", "line 1: byte E9 is not valid UTF-8"},
      {"\u20ac\nab\n\xe2\x82", "line 3: bytes E2 82 are not valid UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    std::optional<Converter> converter = open_or_fail("CP850", Converter::Direction::kFromUtf8);
    ASSERT_TRUE(converter);
    std::string out;
    SkippedWords skipped;
    const std::optional<EncodingFault> fault = convert_word_list(c.list, *converter, out, &skipped);
    ASSERT_TRUE(fault.has_value()) << out;
    EXPECT_EQ("line " + std::to_string(fault->line) + ": " + fault->what, c.fault);
  }
}

TEST(ListEncoding, LongSkippedWordIsCutAtACharacter) {
  std::string word;
  for (int k = 0; k < 100; ++k) word += "\u0159";  // two bytes each
  std::optional<Converter> c = open_or_fail("CP850", Converter::Direction::kFromUtf8);
  ASSERT_TRUE(c);
  std::string out;
  SkippedWords skipped;
  ASSERT_FALSE(convert_word_list("a\u00e9" + word + "\n", *c, out, &skipped));
  ASSERT_EQ(skipped.first.size(), 1u);
  EXPECT_TRUE(skipped.first[0].cut);
  // 159 bytes: the 160th would split a character.
  EXPECT_EQ(skipped.first[0].text, ("a\u00e9" + word).substr(0, 159));
  EXPECT_EQ(out, "");
}

}  // namespace
}  // namespace triemill
