#include "encoding_check.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <vector>

#include "check_tools.h"
#include "memory_files.h"
#include "memory_run.h"

namespace triemill::fuzz {
namespace {

constexpr const char* kEncodings[] = {"ISO-8859-1", "CP1252", "CP850", "CP852"};

// The check's own conversion of `in` from UTF-8 to `to`: true when all of
// it converts; otherwise false with `stop` at the byte where iconv gave up
// and `invalid` set when that is no UTF-8 (not a character `to` lacks).
bool own_conversion(std::string_view in, const char* to, std::string& out, std::size_t& stop,
                    bool& invalid) {
  out.clear();
  stop = 0;
  invalid = false;
  const iconv_t cd = iconv_open(to, "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string input(in);
  char* src = input.data();
  std::size_t left = input.size();
  std::string buffer(4 * input.size() + 16, '\0');
  char* dst = buffer.data();
  std::size_t room = buffer.size();
  const std::size_t r = iconv(cd, &src, &left, &dst, &room);
  const int why = errno;
  iconv_close(cd);
  out.assign(buffer.data(), buffer.size() - room);
  if (r != static_cast<std::size_t>(-1) && left == 0) return true;
  stop = input.size() - left;
  // A character that UTF-8 spells correctly but `to` lacks: iconv stops
  // on it with EILSEQ too, so the bytes are read here again.
  invalid = why == EINVAL;
  if (why == EILSEQ) {
    std::string ignored;
    std::size_t s2 = 0;
    bool inv2 = false;
    const std::string_view rest = in.substr(stop);
    std::size_t length = 1;
    const auto lead = static_cast<unsigned char>(rest[0]);
    if (lead >= 0xC0) length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (to[0] == 'U') {
      invalid = true;
    } else {
      invalid = !own_conversion(rest.substr(0, length), "UTF-32LE", ignored, s2, inv2);
    }
  }
  return false;
}

// The code points of `text` when it is all UTF-8 (as glibc's iconv reads it).
std::optional<std::vector<std::uint32_t>> code_points(std::string_view text) {
  std::string utf32;
  std::size_t stop = 0;
  bool invalid = false;
  if (!own_conversion(text, "UTF-32LE", utf32, stop, invalid)) return std::nullopt;
  std::vector<std::uint32_t> points;
  for (std::size_t i = 0; i + 4 <= utf32.size(); i += 4) {
    const auto* b = reinterpret_cast<const unsigned char*>(utf32.data() + i);
    points.push_back(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24));
  }
  return points;
}

std::string hex4(std::uint32_t v) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string s;
  for (int shift = 12; shift >= 0; shift -= 4) s.push_back(kHex[(v >> shift) & 15]);
  return s;
}

// The code point of the character of at most two bytes at `text[at]`.
std::uint32_t latin1_point(std::string_view text, std::size_t at) {
  const auto b0 = static_cast<unsigned char>(text[at]);
  if (b0 < 0x80) return b0;
  return ((b0 & 0x1F) << 6) | (static_cast<unsigned char>(text[at + 1]) & 0x3F);
}

std::size_t line_of(std::string_view text, std::size_t at) {
  std::size_t line = 1;
  for (std::size_t i = 0; i < at; ++i) line += text[i] == '\n';
  return line;
}

// The last line of `said`, its line feed included ("" when none).
std::string last_line(const std::string& said) {
  if (said.empty() || said.back() != '\n') return "";
  std::size_t from = said.size() - 1;
  while (from > 0 && said[from - 1] != '\n' && said[from - 1] != '\r') --from;
  return said.substr(from);
}

bool starts_with(std::string_view s, std::string_view head) {
  return s.size() >= head.size() && same_bytes(s.substr(0, head.size()), head);
}

}  // namespace

std::string check_encoding(std::string_view input) {
  if (input.empty()) return "";
  const auto select = static_cast<unsigned char>(input[0]);
  const std::string list(input.substr(1));
  const char* encoding = kEncodings[select & 3];
  const bool skip = (select & 4) != 0;
  const bool optimize = (select & 8) != 0;
  const bool old_trie = (select & 16) != 0;

  static testing::MemoryFiles files;
  files.clear();
  files.put("w.DIC", list);
  if (old_trie) files.put("w.TRI", kOldTrie);
  std::vector<std::string> argv = {"triemill", std::string("--encoding=") + encoding};
  if (skip) argv.push_back("--skip-unencodable");
  if (old_trie) argv.push_back("--yes");
  argv.push_back("w");
  if (optimize) argv.push_back("-o");
  const MemoryRun run = run_on_files(files, argv);
  const std::string& said = run.out;  // a name of its own: clang 14 lambdas take no bindings
  std::string trie;
  const bool has_trie = files.get("w.TRI", trie);
  std::string units;
  const bool has_units = files.get("w.TR$", units);
  std::string dic;
  if (!files.get("w.DIC", dic) || !same_bytes(dic, list)) return "the run changed w.DIC";
  for (const std::string& name : files.names()) {
    if (name != "w.DIC" && name != "w.TRI" && name != "w.TR$")
      return "the run left " + name + " behind";
  }
  const std::string last = last_line(said);
  const bool empty_stop = run.code == 1 && same_bytes(last, "ERROR: dictionary is empty.\n");
  // Every stop before the passes leaves the files as they were.
  const auto unchanged = [&]() -> std::string {
    if (has_units) return "a stop before the passes left w.TR$";
    if (has_trie != old_trie || (old_trie && !same_bytes(trie, kOldTrie))) {
      return "a stop before the passes changed w.TRI";
    }
    if (said.find("Done.") != std::string::npos) return "\"Done.\" after a failure";
    return "";
  };

  // What the list is, by the check's own reading: the text before 0x1A,
  // without a byte-order mark at its start.
  std::string_view text(list);
  text = text.substr(0, text.find('\x1a'));
  if (starts_with(text, "\xEF\xBB\xBF")) text.remove_prefix(3);
  const std::optional<std::vector<std::uint32_t>> points = code_points(text);
  bool latin1 = points.has_value();
  if (points) {
    for (std::uint32_t p : *points) latin1 = latin1 && p <= 0xFF;
  }

  const std::string error_head = "ERROR: w.DIC, line ";
  if (!latin1) {
    // Only the outcome's shape: decomposed letters (NFC), characters past
    // U+00FF and bytes that are no UTF-8 are the program's to read.
    if (run.code == 0 || empty_stop) {
      if (!points) return "a list that is no UTF-8 was compiled";
      if (empty_stop) return has_units ? "" : "the empty stop left no w.TR$";
      if (!ends_with(said, "Done.\n") || !has_trie || has_units)
        return "a converted run did not finish cleanly";
      return check_layout(trie);
    }
    const bool at_bytes = ends_with(last, " not valid UTF-8.\n");
    const bool at_character =
        ends_with(last, std::string(" cannot be written in ") + encoding + ".\n");
    if (run.code != 1 || !starts_with(last, error_head) || !(at_bytes || at_character)) {
      return "a run that did not convert ended otherwise: " + last;
    }
    if (at_bytes && points) return "valid UTF-8 refused as not valid: " + last;
    if (at_character && skip) return "--skip-unencodable stopped at a character: " + last;
    return unchanged();
  }

  // ASCII and Latin-1 only, every line already in NFC: the check converts
  // the list itself, a line at a time when lines are left out.
  std::string converted;
  std::size_t skipped = 0;
  std::optional<std::string> stop_line;
  {
    std::string piece;
    std::size_t stop = 0;
    bool invalid = false;
    if (!skip) {
      if (!own_conversion(text, encoding, converted, stop, invalid)) {
        if (invalid) return "the check's conversion met bytes that are no UTF-8";
        stop_line = error_head + std::to_string(line_of(text, stop)) + ": U+" +
                    hex4(latin1_point(text, stop)) + " cannot be written in " + encoding + ".\n";
      }
    } else {
      converted.clear();
      std::size_t from = 0;
      while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        end = end == std::string_view::npos ? text.size() : end + 1;
        if (own_conversion(text.substr(from, end - from), encoding, piece, stop, invalid)) {
          converted += piece;
        } else {
          ++skipped;
        }
        from = end;
      }
    }
  }
  if (stop_line) {
    if (run.code != 1 || !same_bytes(last, *stop_line))
      return "expected the stop " + *stop_line + " but the run ended: " + last;
    return unchanged();
  }
  if (skipped > 0) {
    const std::string head = "triemill: left out " + std::to_string(skipped) +
                             (skipped == 1 ? " word" : " words") + " of w.DIC that " + encoding +
                             " cannot hold (--skip-unencodable):\n";
    if (run.err.find(head) == std::string::npos) return "standard error does not say: " + head;
  }
  const WordList expected = sorted_words(read_by_the_rules(converted).words);
  if (expected.empty()) {
    if (!empty_stop)
      return "a converted list that stores nothing was not refused as empty: " + last;
    if (!has_units) return "the empty stop left no w.TR$";
    if (has_trie != old_trie) return "the empty stop changed w.TRI";
    return "";
  }
  if (run.code != 0 || !ends_with(said, "Done.\n"))
    return "the converted list did not compile: " + last;
  if (!has_trie || has_units) return "a converted run left the wrong files";
  if (std::string why = check_layout(trie); !why.empty()) return why;
  return check_words(trie, expected);
}

}  // namespace triemill::fuzz
