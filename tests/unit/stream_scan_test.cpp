// The scanners that look at a stream as it goes by in pieces: the error
// lines of standard output (repeated on standard error), and whether a
// word list is UTF-8 beyond ASCII. Each must find the same whatever the
// pieces are: every text is also fed split at every position, and byte
// by byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/error_echo.h"
#include "common/utf8.h"
#include "common/utf8_scan.h"

namespace triemill {
namespace {

// The ways of cutting `text` into pieces that the tests feed.
std::vector<std::vector<std::string>> cuttings(const std::string& text) {
  std::vector<std::vector<std::string>> all = {{text}};
  for (std::size_t at = 1; at < text.size(); ++at)
    all.push_back({text.substr(0, at), text.substr(at)});
  std::vector<std::string> bytes;
  for (char c : text) bytes.emplace_back(1, c);
  all.push_back(bytes);
  return all;
}

TEST(ErrorEcho, FindsTheErrorLinesHoweverTheStreamIsCut) {
  struct Case {
    const char* name;
    std::string stream;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"at the start", "ERROR: Cannot open file 'd.DIC'.\n", {"ERROR: Cannot open file 'd.DIC'."}},
      {"after a progress line",
       "9 of 10\r\nERROR: dictionary is too large.\nERROR: Cannot write d.TR$.\n",
       {"ERROR: dictionary is too large.", "ERROR: Cannot write d.TR$."}},
      {"right after a carriage return", "1 of 2\rERROR: x.\n", {"ERROR: x."}},
      {"not at a line start", "no ERROR: here\nxERROR: y\n", {}},
      {"a near miss, then the real one", "ERROR ERR\nERROR: z\n", {"ERROR: z"}},
      {"prefix only, at the end", "done\nERROR", {}},
      {"unfinished line", "ERROR: cut", {}},
      {"empty error", "ERROR: \n", {"ERROR: "}},
  };
  for (const Case& c : cases) {
    for (const auto& pieces : cuttings(c.stream)) {
      std::vector<std::string> found;
      ErrorEcho echo([&found](std::string_view line) { found.emplace_back(line); });
      for (const std::string& piece : pieces) echo.feed(piece.data(), piece.size());
      EXPECT_EQ(found, c.lines) << c.name << " in " << pieces.size() << " pieces";
    }
  }
}

TEST(Utf8Scan, TellsAListInUtf8AndItsFirstLineBeyondAscii) {
  struct Case {
    const char* name;
    std::string text;
    bool utf8_beyond_ascii;
    bool valid;
    std::size_t line;  // of the first character beyond ASCII (0: none)
    long character;
    std::string line_text;  // looked at for a text in UTF-8 only
  };
  const Case cases[] = {
      {"ASCII only", "bat\ncat\n", false, true, 0, -1, ""},
      {"two-byte letter", "bat\r\ncaf\u00e9\r\nna\u00efve\n", true, true, 2, 0xE9, "caf\u00e9"},
      {"three and four bytes", "a\n\u20acuro \U0001F600\n", true, true, 2, 0x20AC,
       "\u20acuro \U0001F600"},
      {"Cyrillic", "\u0449\u0443\u043a\u0430", true, true, 1, 0x449, "\u0449\u0443\u043a\u0430"},
      {"a code page byte", "caf\x82\n", false, false, 1, -1, "caf\x82"},
      {"valid, then a code page byte", "caf\u00e9\nb\xe2t\n", false, false, 1, 0xE9, "caf\u00e9"},
      {"overlong form", "\xC0\xAF\n", false, false, 1, -1, "\xC0\xAF"},
      {"surrogate", "\xED\xA0\x80\n", false, false, 1, -1, "\xED\xA0\x80"},
      {"cut at the end", "caf\xC3", false, false, 1, -1, "caf\xC3"},
      {"only before the end-of-text byte", "bat\n\x1a\xff\xfe", false, true, 0, -1, ""},
      {"beyond ASCII before it", "\u00e9t\u00e9\n\x1a\xff", true, true, 1, 0xE9, "\u00e9t\u00e9"},
  };
  for (const Case& c : cases) {
    for (const auto& pieces : cuttings(c.text)) {
      Utf8Scan scan;
      for (const std::string& piece : pieces) scan.feed(piece.data(), piece.size());
      SCOPED_TRACE(std::string(c.name) + " in " + std::to_string(pieces.size()) + " pieces");
      EXPECT_EQ(scan.is_utf8_beyond_ascii(), c.utf8_beyond_ascii);
      EXPECT_EQ(scan.is_valid(), c.valid);
      EXPECT_EQ(scan.first_line(), c.line);
      if (c.character >= 0) {
        EXPECT_EQ(scan.first_character(), c.character);
      }
      if (c.utf8_beyond_ascii) {
        EXPECT_EQ(scan.first_line_text(), c.line_text);
      }
    }
  }
}

// The edges of every rule, read whole by decode_utf8 and first_invalid_utf8
// and in pieces by Utf8Scan: all three must take the same bytes.
TEST(Utf8Rules, WholeAndStreamingReadersAgreeAtEveryEdge) {
  struct Case {
    const char* name;
    std::string bytes;
    long character;  // what decode_utf8 gives: -1 when not a character
  };
  const Case cases[] = {
      {"least two-byte", "\xC2\x80", 0x80},
      {"overlong two-byte", "\xC1\xBF", -1},
      {"greatest two-byte", "\xDF\xBF", 0x7FF},
      {"least three-byte", "\xE0\xA0\x80", 0x800},
      {"overlong three-byte", "\xE0\x9F\xBF", -1},
      {"below the surrogates", "\xED\x9F\xBF", 0xD7FF},
      {"first surrogate", "\xED\xA0\x80", -1},
      {"last surrogate", "\xED\xBF\xBF", -1},
      {"above the surrogates", "\xEE\x80\x80", 0xE000},
      {"least four-byte", "\xF0\x90\x80\x80", 0x10000},
      {"overlong four-byte", "\xF0\x8F\xBF\xBF", -1},
      {"greatest character", "\xF4\x8F\xBF\xBF", 0x10FFFF},
      {"beyond the greatest", "\xF4\x90\x80\x80", -1},
      {"lead beyond F4", "\xF5\x80\x80\x80", -1},
      {"lone continuation byte", "\x80", -1},
      {"cut short", "\xE2\x82", -1},
      {"ASCII where a continuation belongs", "\xC3\x41", -1},
      {"never a lead", "\xFF", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool valid = c.character >= 0;
    EXPECT_EQ(decode_utf8(c.bytes), c.character);
    EXPECT_EQ(first_invalid_utf8(c.bytes) == c.bytes.size(), valid);
    if (valid) {
      EXPECT_EQ(utf8_length(c.character), c.bytes.size());
    }
    // As the first character beyond ASCII, and after one.
    for (const std::string before : {"a", "\u00e9"}) {
      const std::string text = before + c.bytes + "\n";
      for (const auto& pieces : cuttings(text)) {
        Utf8Scan scan;
        for (const std::string& piece : pieces) scan.feed(piece.data(), piece.size());
        EXPECT_EQ(scan.is_valid(), valid) << before << ", " << pieces.size() << " pieces";
        if (valid && before == "a") {
          EXPECT_EQ(scan.first_character(), c.character) << pieces.size() << " pieces";
        }
      }
    }
  }
}

TEST(Utf8Scan, ShowsAtMostTheStartOfALongLine) {
  const std::string line = std::string(100, 'a') + "\u00e9" + std::string(100, 'b');
  Utf8Scan scan;
  const std::string text = "x\n" + line + "\n";
  scan.feed(text.data(), text.size());
  EXPECT_TRUE(scan.is_utf8_beyond_ascii());
  EXPECT_EQ(scan.first_line(), 2u);
  EXPECT_EQ(scan.first_line_text(), line.substr(0, Utf8Scan::kMaxLineShown));
}

}  // namespace
}  // namespace triemill
