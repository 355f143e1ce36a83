// Reading a word list as DOS text, in the pieces that trie building
// inserts: carriage returns dropped, 0x1A as the end, pieces of at most 77
// characters with the line feed counted, byte 0 ending a word.
#include "format/word_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "common/file_io.h"
#include "test_files.h"

namespace triemill {
namespace {

using testing::TempDir;
using testing::write_file;

// What `next` (next_piece or next_word) gives until the end; `last` gets
// the final result.
template <typename Text>
std::vector<std::string> read_all(WordReader& reader, WordReader::Result (WordReader::*next)(Text&),
                                  WordReader::Result* last) {
  std::vector<std::string> all;
  Text text;
  WordReader::Result r;
  while ((r = (reader.*next)(text)) == WordReader::Result::kPiece) all.emplace_back(text);
  if (last != nullptr) *last = r;
  return all;
}

std::vector<std::string> pieces_of(WordReader& reader, WordReader::Result* last = nullptr) {
  return read_all<std::string>(reader, &WordReader::next_piece, last);
}

// What `next` gives of `text` written to a file and read back, to its
// end: a read that ends otherwise fails the test.
template <typename Text>
std::vector<std::string> read_from_file(const std::string& text,
                                        WordReader::Result (WordReader::*next)(Text&)) {
  TempDir dir;
  write_file(dir.file("list"), text);
  const File file = open_for_reading(dir.file("list"));
  if (!file.is_open()) {
    ADD_FAILURE() << "cannot open " << dir.file("list");
    return {};
  }
  WordReader reader(file);
  WordReader::Result last;
  std::vector<std::string> all = read_all(reader, next, &last);
  EXPECT_EQ(last, WordReader::Result::kEnd);
  return all;
}

std::vector<std::string> words_of(const std::vector<std::string>& pieces) {
  std::vector<std::string> words;
  for (const std::string& p : pieces) words.emplace_back(piece_word(p));
  return words;
}

std::vector<std::string> words_read(WordReader& reader, WordReader::Result* last = nullptr) {
  return read_all<std::string_view>(reader, &WordReader::next_word, last);
}

// The pieces as a reader of the rules sees them, written independently of
// WordReader: drop CR, stop at 0x1A, cut after a line feed or 77 bytes.
std::vector<std::string> reference_pieces(const std::string& text) {
  std::vector<std::string> pieces;
  std::string cur;
  for (char c : text) {
    if (c == '\x1a') break;
    if (c == '\r') continue;
    cur.push_back(c);
    if (c == '\n' || cur.size() == 77) {
      pieces.push_back(cur);
      cur.clear();
    }
  }
  if (!cur.empty()) pieces.push_back(cur);
  return pieces;
}

TEST(WordReader, PiecesAndWordsOfSmallTexts) {
  const std::string a77(77, 'a');
  const std::string b100 = std::string(77, 'b') + std::string(23, 'c');
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> words;  // piece_word of every piece, in order
  };
  const Case cases[] = {
      {"plain lines", "cat\ncar\n", {"cat", "car"}},
      {"CR LF line ends", "cat\r\ncar\r\n", {"cat", "car"}},
      {"CR anywhere is dropped", "c\rat\r\r\nca\rr\n\r", {"cat", "car"}},
      {"a lone CR line is no line", "cat\n\r\ncar\n", {"cat", "", "car"}},
      {"0x1A ends the text",
       "cat\nc\x1a"
       "ar\ndog\n",
       {"cat", "c"}},
      {"0x1A at a line start",
       "cat\n\x1a"
       "dog\n",
       {"cat"}},
      {"last line without LF", "cat\ncar", {"cat", "car"}},
      {"empty text", "", {}},
      {"empty lines count", "\n\nab\n", {"", "", "ab"}},
      {"100 letters: 77 then 23",
       b100 + "\nok\n",
       {std::string(77, 'b'), std::string(23, 'c'), "ok"}},
      {"77 letters: word, then empty piece", a77 + "\nok\n", {a77, "", "ok"}},
      {"76 letters fit with their LF",
       std::string(76, 'd') + "\nok\n",
       {std::string(76, 'd'), "ok"}},
      {"CR does not count towards 77", std::string(76, 'e') + "\r\n", {std::string(76, 'e')}},
      {"byte 0 ends the word", std::string("ca\0t\ndog\n", 9), {"ca", "dog"}},
      {"byte 0 first", std::string("\0cat\n", 5), {""}},
      {"high bytes are letters", "\xff\xfe\x80\n", {"\xff\xfe\x80"}},
      {"upper case is kept as read", "CaT\n", {"CaT"}},
  };
  for (const Case& c : cases) {
    WordReader reader(c.text);
    WordReader::Result last;
    const std::vector<std::string> pieces = pieces_of(reader, &last);
    EXPECT_EQ(words_of(pieces), c.words) << c.name;
    EXPECT_EQ(pieces, reference_pieces(c.text)) << c.name;
    EXPECT_EQ(last, WordReader::Result::kEnd) << c.name;
    std::string piece = "junk";
    EXPECT_EQ(reader.next_piece(piece), WordReader::Result::kEnd) << c.name << ": the end is final";
    EXPECT_TRUE(piece.empty()) << c.name;
    WordReader word_reader(c.text);
    EXPECT_EQ(words_read(word_reader), c.words) << c.name;
  }
}

TEST(WordReader, PieceKeepsItsLineFeedAndTheRestAfterByteZero) {
  WordReader reader(std::string_view("ab\0cd\nef", 8));
  const std::vector<std::string> pieces = pieces_of(reader);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0], std::string("ab\0cd\n", 6));
  EXPECT_EQ(pieces[1], "ef");
}

TEST(WordReader, StoredWordsAreLowerCasedAndAtLeastTwoLong) {
  const std::string text =
      std::string("a\nI\nok\nCAT\n\xC4x\nQ\r\n", 17) + std::string(77, 'Z') + "Zz\n";
  const std::vector<std::string> expected = {"ok", "cat", "\xC4x", std::string(77, 'z'), "zz"};
  EXPECT_EQ(stored_words(text), expected);
}

// A file read in several buffer fills gives the same pieces as the same
// bytes in memory, with CR LF pairs and long lines split across fills.
TEST(WordReader, FileReadInSeveralFillsMatchesMemory) {
  std::mt19937 rng(7);
  std::string text;
  while (text.size() < 300000) {
    const std::size_t len = rng() % 120;
    for (std::size_t i = 0; i < len; ++i) {
      const char c = static_cast<char>('a' + rng() % 26);
      text.push_back(c);
      if (rng() % 50 == 0) text.push_back('\r');
    }
    text += rng() % 2 ? "\r\n" : "\n";
  }
  text +=
      "tail\x1a"
      "never\n";
  const std::vector<std::string> got = read_from_file<std::string>(text, &WordReader::next_piece);
  WordReader from_memory(text);
  const std::vector<std::string> expected = reference_pieces(text);
  EXPECT_EQ(got, expected);
  EXPECT_EQ(pieces_of(from_memory), expected);
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(expected.back(), "tail");
}

// Lines are split eight bytes at a time: a byte that ends a run, or one
// of the control bytes near them that do not, gives the same pieces and
// words wherever it stands in those eight, next to letters or high bytes.
TEST(WordReader, EveryByteBelowTheLettersWhereverItStands) {
  const std::string bytes("\n\r\x1a\0\t\x19\x1b\x01\x0b", 9);
  for (char b : bytes) {
    for (const char around : {'a', '\xff', '\x80'}) {
      for (std::size_t at = 0; at < 20; ++at) {
        std::string text(24, around);
        text[at] = b;
        text += "\nzz\n";
        const std::string name =
            "byte " + std::to_string(static_cast<int>(b)) + " at " + std::to_string(at);
        WordReader reader(text);
        const std::vector<std::string> pieces = pieces_of(reader);
        ASSERT_EQ(pieces, reference_pieces(text)) << name;
        WordReader word_reader(text);
        EXPECT_EQ(words_read(word_reader), words_of(pieces)) << name;
        for (const std::string& piece : pieces) {
          const std::size_t end = piece.find_first_of(std::string("\n\0", 2));
          EXPECT_EQ(std::string(piece_word(piece)), piece.substr(0, end)) << name;
        }
      }
    }
  }
}

// A file is read in fills of 64 KiB: what stands across the end of a fill
// (a CR LF pair, a piece of exactly 77 bytes, the end-of-text byte, a line
// feed) is read as from memory, ending a few bytes before, at and after
// the end of the fill.
TEST(WordReader, WhatStraddlesTheEndOfAFill) {
  constexpr std::size_t kFill = 1 << 16;
  const std::string a77(77, 'a');
  struct Case {
    const char* name;
    std::string at_end;  // the bytes put at the end of the first fill
  };
  const Case cases[] = {
      {"CR LF", "ab\r\ncd\n"},
      {"CR CR LF", "ab\r\r\ncd\n"},
      {"77 letters then LF", a77 + "\nxy\n"},
      {"77 letters then CR LF", a77 + "\r\nxy\n"},
      {"77 letters with a CR in them",
       std::string(40, 'b') + "\r" + std::string(37, 'c') + "\nxy\n"},
      {"end-of-text",
       "ab\x1a"
       "cd\n"},
      {"LF then end-of-text",
       "ab\n\x1a"
       "cd\n"},
      {"LF", "ab\ncd\n"},
      {"byte 0 in a word", std::string("ab\0cd\nef\n", 9)},
  };
  for (const Case& c : cases) {
    for (int shift = -3; shift <= 2; ++shift) {
      // Lines of 10 bytes, then one shorter line, so that the first two
      // bytes of `at_end` (or its 77 letters) end `shift` bytes after the
      // fill.
      const std::size_t start = kFill + shift - (c.at_end.size() > 77 ? 77 : 2);
      std::string text;
      while (text.size() + 10 + 3 <= start) text += "abcdefghi\n";
      text += std::string(start - text.size() - 1, 'q') + "\n";
      ASSERT_EQ(text.size(), start);
      text += c.at_end;
      text += "last\n";
      SCOPED_TRACE(std::string(c.name) + ", shifted " + std::to_string(shift));
      const std::vector<std::string> expected = reference_pieces(text);
      EXPECT_EQ(read_from_file<std::string>(text, &WordReader::next_piece), expected);
      WordReader from_memory(text);
      EXPECT_EQ(pieces_of(from_memory), expected);
      EXPECT_EQ(read_from_file<std::string_view>(text, &WordReader::next_word), words_of(expected));
    }
  }
}

TEST(WordReader, ReadErrorIsReportedAndFinal) {
  TempDir dir;
  // Reading a directory fails (EISDIR) although opening it succeeds.
  File file = open_for_reading(dir.path());
  ASSERT_TRUE(file.is_open());
  WordReader reader(file);
  std::string piece;
  EXPECT_EQ(reader.next_piece(piece), WordReader::Result::kError);
  EXPECT_EQ(reader.next_piece(piece), WordReader::Result::kError);
  WordReader word_reader(file);
  std::string_view word;
  EXPECT_EQ(word_reader.next_word(word), WordReader::Result::kError);
}

}  // namespace
}  // namespace triemill
