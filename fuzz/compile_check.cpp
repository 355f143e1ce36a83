#include "compile_check.h"

#include <iconv.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

#include "check_tools.h"
#include "common/limits.h"
#include "format/unit.h"
#include "format/word_reader.h"
#include "format/word_text.h"
#include "memory_files.h"
#include "memory_run.h"
#include "trie_walker.h"

namespace triemill::fuzz {

namespace {
constexpr std::size_t kPiece = kMaxPieceLength;
constexpr std::size_t kMaxUnits = static_cast<std::size_t>(kMaxUnitIndex) + 1;
}  // namespace

// A word in a message: printable ASCII as it is, every other byte as \xNN.
std::string shown(std::string_view word) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string s = "\"";
  for (unsigned char c : word) {
    if (c >= 0x20 && c < 0x7F && c != '\\' && c != '"') {
      s.push_back(static_cast<char>(c));
    } else {
      s += "\\x";
      s.push_back(kHex[c >> 4]);
      s.push_back(kHex[c & 15]);
    }
  }
  return s + "\"";
}

// The reading rules, written out again without the program's reader: DOS
// text (CR dropped, the end-of-text byte ends it), pieces of at most
// kPiece characters with the line feed counted, a piece's word ending at
// its line feed or a byte 0, words of two or more bytes stored lower-cased.
Reading read_by_the_rules(std::string_view text) {
  Reading r;
  std::string piece;
  auto emit = [&] {
    ++r.pieces;
    std::string word;
    for (unsigned char c : piece) {
      if (c == '\n' || c == 0) break;
      word.push_back(static_cast<char>(lower_letter(c)));
    }
    if (word.size() >= 2) r.words.push_back(word);
    piece.clear();
  };
  for (unsigned char c : text) {
    if (c == static_cast<unsigned char>(kEndOfText)) break;
    if (c == '\r') continue;
    piece.push_back(static_cast<char>(c));
    if (c == '\n' || piece.size() == kPiece) emit();
  }
  if (!piece.empty()) emit();
  return r;
}

namespace {

struct Record {
  unsigned char letter;
  unsigned char byte1;
  std::uint32_t link;
  bool word_end() const { return (byte1 & 0x10) != 0; }
  bool no_child() const { return (byte1 & 0x20) != 0; }
};

// Fills `records` (reused across inputs, so that no input pays for a
// fresh vector) with the records of `file`.
void records_of(std::string_view file, std::vector<Record>& records) {
  records.clear();
  for (std::size_t i = 0; i + 4 <= file.size(); i += 4) {
    const auto* b = reinterpret_cast<const unsigned char*>(file.data() + i);
    records.push_back({b[0], b[1],
                       (static_cast<std::uint32_t>(b[1] & 0x0F) << 16) | b[2] |
                           (static_cast<std::uint32_t>(b[3]) << 8)});
  }
}

}  // namespace

// The layout rules of a trie file that hold whatever the words: whole
// records, links inside the file, a child chain right after its record,
// jump records only as a chain head below the record before, leading to an
// ordinary record, no record that the root cannot reach, and no letter
// twice along a chain (jumps followed), so that spelling a word along the
// file can take only one way.
std::string check_layout(std::string_view file) {
  if (file.size() % 4 != 0) return "trie file of " + std::to_string(file.size()) + " bytes";
  static std::vector<Record> r;
  records_of(file, r);
  const std::size_t n = r.size();
  if (n == 0) return "empty trie file";
  if (r[0].letter == 0) return "record 0 is a jump";
  for (std::size_t i = 0; i < n; ++i) {
    const char* fault = nullptr;
    if ((r[i].byte1 & 0xC0) != 0) {
      fault = "bits 6-7 of byte 1 set";
    } else if (r[i].link >= n) {
      fault = "link past the end";
    } else if (!r[i].no_child() && i + 1 >= n) {
      fault = "child chain past the end";
    } else if (r[i].letter != 0) {
      continue;
    } else if (!r[i].no_child() || r[i].word_end()) {
      fault = "jump with a child or a word end";
    } else if (r[i].link == 0) {
      fault = "jump to nothing";
    } else if (r[r[i].link].letter == 0) {
      fault = "jump to a jump";
    } else if (i == 0 || r[i - 1].no_child()) {
      fault = "jump that is no record's child";
    }
    if (fault != nullptr) return fault + (" at record " + std::to_string(i));
  }
  // Every record must be reachable: chains start at record 0, after every
  // record with a child, and at every jump's target.
  static std::vector<unsigned char> seen, head_done;
  static std::vector<std::size_t> heads;
  seen.assign(n, 0);
  head_done.assign(n, 0);
  heads.assign(1, 0);
  while (!heads.empty()) {
    const std::size_t head = heads.back();
    heads.pop_back();
    if (head_done[head]) continue;
    head_done[head] = 1;
    std::size_t i = head;
    for (std::size_t steps = 0; steps <= n; ++steps) {
      seen[i] = 1;
      if (r[i].letter == 0) {
        if (!head_done[r[i].link]) heads.push_back(r[i].link);
        break;
      }
      if (!r[i].no_child() && !head_done[i + 1]) heads.push_back(i + 1);
      if (r[i].link == 0) break;
      i = r[i].link;
    }
    // The letters of the whole chain, through a jump into the chain it
    // shares: each at most once (a chain that runs in a circle repeats one).
    bool letters[256] = {};
    i = head;
    for (std::size_t steps = 0; steps <= n; ++steps) {
      if (r[i].letter == 0) {
        i = r[i].link;
        continue;
      }
      if (letters[r[i].letter])
        return "a letter twice in the chain from record " + std::to_string(head);
      letters[r[i].letter] = true;
      if (r[i].link == 0) break;
      i = r[i].link;
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (!seen[i]) return "record " + std::to_string(i) + " cannot be reached";
  }
  return "";
}

std::vector<std::string_view> three_parts(std::string_view rest) {
  std::vector<std::string_view> parts;
  for (int k = 0; k < 2; ++k) {
    const std::size_t at = rest.find(kPartSeparator);
    parts.push_back(rest.substr(0, at));
    rest =
        at == std::string_view::npos ? std::string_view() : rest.substr(at + kPartSeparator.size());
  }
  parts.push_back(rest);
  return parts;
}

bool same_bytes(std::string_view a, std::string_view b) {
  return !ByteLess{}(a, b) && !ByteLess{}(b, a);
}

WordList sorted_words(WordList words) {
  std::sort(words.begin(), words.end(), ByteLess{});
  words.erase(std::unique(words.begin(), words.end(), same_bytes), words.end());
  return words;
}

bool has_word(const WordList& words, std::string_view w) {
  const auto it = std::lower_bound(words.begin(), words.end(), w, ByteLess{});
  return it != words.end() && same_bytes(*it, w);
}

// Checks that `file` (already through check_layout) spells exactly
// `expected`. The walk hands over every word the file spells, each path
// once; each must be in `expected`, none twice, and as many as `expected`
// holds. That is the same as comparing the two sorted sets, without a copy
// or a sort of the walked words.
//
// Spelling a word looks for its letters one chain after another and takes
// the first record with the letter; since check_layout allows no letter
// twice along a chain, that record is the only one, and a word can be
// spelled exactly when the walk meets it. Spelling every stored word, its
// upper-case form and its near misses would therefore find nothing the
// walk has not; it is kept for a spread of stored words, as a second
// reading of the file by the rules of the editor's own lookup.
std::string check_words(std::string_view file, const WordList& expected) {
  static std::vector<unsigned char> met;
  met.assign(expected.size(), 0);
  std::size_t walked = 0;
  std::string fault;
  const bool sound = testing::for_each_trie_word(file, [&](std::string_view w) {
    ++walked;
    if (!fault.empty()) return;
    const auto it = std::lower_bound(expected.begin(), expected.end(), w, ByteLess{});
    if (it == expected.end() || !same_bytes(*it, w)) {
      fault = "word " + shown(w) + " in the trie file but not in the list";
    } else if (met[static_cast<std::size_t>(it - expected.begin())]++ != 0) {
      fault = "word " + shown(w) + " spelled twice by the trie file";
    }
  });
  if (!sound) return "the walk of the trie file met a malformed file";
  if (!fault.empty()) return fault;
  if (walked != expected.size()) {
    for (std::size_t k = 0; k < expected.size(); ++k) {
      if (met[k] == 0) return "stored word " + shown(expected[k]) + " missing";
    }
  }
  // Spelled one by one: the first and last stored words and others spread
  // evenly between, each also upper-cased, and near misses that are not
  // words.
  constexpr std::size_t kSpelled = 16;
  const std::size_t n = expected.size();
  for (std::size_t k = 0; k < kSpelled && k < n; ++k) {
    const std::string& w = expected[n <= kSpelled ? k : k * (n - 1) / (kSpelled - 1)];
    if (!testing::trie_contains(file, w)) return "stored word " + shown(w) + " cannot be spelled";
    std::string upper = w;
    for (char& c : upper) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
    }
    if (!testing::trie_contains(file, upper))
      return "upper-cased " + shown(w) + " cannot be spelled";
    for (const std::string& miss : {w.substr(0, w.size() - 1), w + "a", w + "\xff"}) {
      if (!has_word(expected, miss) && testing::trie_contains(file, miss)) {
        return "non-word " + shown(miss) + " can be spelled";
      }
    }
  }
  return "";
}

// The number of distinct non-empty prefixes of `words`: in sorted order,
// each word adds those longer than what it shares with the one before.
std::size_t distinct_prefixes(const WordList& words) {
  std::size_t count = 0;
  const std::string* previous = nullptr;
  for (const std::string& w : words) {
    std::size_t shared = 0;
    if (previous != nullptr) {
      while (shared < w.size() && shared < previous->size() && w[shared] == (*previous)[shared])
        ++shared;
    }
    count += w.size() - shared;
    previous = &w;
  }
  return count;
}

bool ends_with(const std::string& s, std::string_view tail) {
  return s.size() >= tail.size() &&
         same_bytes(std::string_view(s).substr(s.size() - tail.size()), tail);
}

bool same_lists(const WordList& a, const WordList& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!same_bytes(a[i], b[i])) return false;
  }
  return true;
}

namespace {

// What a whole run on files in memory said and left.
struct RunOutcome {
  int code = -1;
  std::string out;
  std::string err;
  bool has_trie = false;
  bool has_units = false;
  std::string trie;
  std::string stray;  // a file left that no run leaves, if any
};

RunOutcome run_in_memory(std::string_view text, bool optimize, bool large = false) {
  static testing::MemoryFiles files;
  files.clear();
  files.put("w.DIC", text);
  std::vector<std::string> argv = {"triemill"};
  if (large) argv.push_back("--large");
  argv.push_back("w");
  if (optimize) argv.push_back("-o");
  RunOutcome r;
  MemoryRun run = run_on_files(files, argv);
  r.code = run.code;
  r.out = std::move(run.out);
  r.err = std::move(run.err);
  r.has_trie = files.get("w.TRI", r.trie);
  std::string units;
  r.has_units = files.get("w.TR$", units);
  for (const std::string& name : files.names()) {
    if (name != "w.DIC" && name != "w.TRI" && name != "w.TR$") r.stray = name;
  }
  return r;
}

// Searches of the run's output, byte by byte rather than with
// std::string's, whose memcmp() calls the fuzzer would trace through the
// long progress text.
bool starts_at(std::string_view said, std::size_t at, std::string_view what) {
  if (at > said.size() || said.size() - at < what.size()) return false;
  for (std::size_t k = 0; k < what.size(); ++k) {
    if (said[at + k] != what[k]) return false;
  }
  return true;
}

// Where `what` first (or last) starts in `said`; npos when nowhere.
std::size_t first_at(std::string_view said, std::string_view what) {
  for (std::size_t at = 0; at + what.size() <= said.size(); ++at) {
    if (starts_at(said, at, what)) return at;
  }
  return std::string_view::npos;
}

std::size_t last_at(std::string_view said, std::string_view what) {
  if (what.size() > said.size()) return std::string_view::npos;
  for (std::size_t at = said.size() - what.size() + 1; at-- > 0;) {
    if (starts_at(said, at, what)) return at;
  }
  return std::string_view::npos;
}

// The line that closes the building pass: from after the progress line
// before it up to "allocated)\n" ("" when there is none).
std::string closing_line(const std::string& said) {
  static constexpr std::string_view kEnd = "allocated)\n";
  const std::size_t end = first_at(said, kEnd);
  if (end == std::string_view::npos) return "";
  std::size_t from = end;
  while (from > 0 && said[from - 1] != '\r' && said[from - 1] != '\n') --from;
  return said.substr(from, end + kEnd.size() - from);
}

// The number in "<prefix>N<suffix>" in `said` (at the last prefix), or -1.
long number_after(const std::string& said, std::string_view prefix, std::string_view suffix) {
  const std::size_t at = last_at(said, prefix);
  if (at == std::string_view::npos) return -1;
  const std::size_t start = at + prefix.size();
  std::size_t end = start;
  long n = 0;
  while (end < said.size() && said[end] >= '0' && said[end] <= '9')
    n = n * 10 + (said[end++] - '0');
  if (end == start || !starts_at(said, end, suffix)) return -1;
  return n;
}

// Whether the text before its first byte 0x1A holds a byte above ASCII
// and is all UTF-8, as the C library's own decoder reads it.
bool is_utf8_beyond_ascii(std::string_view text) {
  text = text.substr(0, text.find('\x1a'));
  if (std::none_of(text.begin(), text.end(),
                   [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    return false;
  }
  const iconv_t cd = iconv_open("UTF-32LE", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string in(text);
  std::string out(4 * in.size() + 4, '\0');
  char* src = in.data();
  std::size_t src_left = in.size();
  char* dst = out.data();
  std::size_t dst_left = out.size();
  const bool whole =
      iconv(cd, &src, &src_left, &dst, &dst_left) != static_cast<std::size_t>(-1) && src_left == 0;
  iconv_close(cd);
  return whole;
}

bool is_utf8_warning(std::string_view err) {
  return err.starts_with("triemill: warning: w.DIC is UTF-8 (line ") &&
         err.find('\n') == err.size() - 1 &&
         err.find("; run: triemill --encoding=CP8") != std::string_view::npos;
}

}  // namespace

std::string check_trie_file(std::string_view file, const std::set<std::string>& expected) {
  if (std::string why = check_layout(file); !why.empty()) return why;
  return check_words(file, WordList(expected.begin(), expected.end()));
}

std::string check_compile(std::string_view text) {
  const Reading reading = read_by_the_rules(text);
  if (!same_lists(stored_words(text), reading.words))
    return "the program's reader and the rules disagree";
  const WordList expected = sorted_words(reading.words);
  const std::size_t prefixes = distinct_prefixes(expected);

  std::string plain_file;
  RunOutcome compressed;
  for (bool optimize : {false, true}) {
    const std::string mode = optimize ? " (with -o)" : " (without -o)";
    const RunOutcome r = run_in_memory(text, optimize);
    if (optimize) compressed = r;
    if (!r.err.empty() && !(is_utf8_beyond_ascii(text) && is_utf8_warning(r.err))) {
      return "the run wrote to standard error: " + r.err + mode;
    }
    if (r.err.empty() && is_utf8_beyond_ascii(text) && !expected.empty() && prefixes <= kMaxUnits) {
      return "a list in UTF-8 was compiled without a warning" + mode;
    }
    if (!r.stray.empty()) return "the run left " + r.stray + " behind" + mode;
    if (expected.empty() || prefixes > kMaxUnits) {
      const int want_code = expected.empty() ? 1 : 2;
      const char* want_end = expected.empty() ? "\nERROR: dictionary is empty.\n"
                                              : "\nERROR: dictionary is too large.\n";
      if (r.code != want_code || !ends_with(r.out, want_end)) {
        return std::string(expected.empty() ? "a list that stores nothing was not refused as empty"
                                            : "too large a list was not refused") +
               mode;
      }
      if (r.out.find("Done.") != std::string::npos) return "\"Done.\" after a failure" + mode;
      if (!r.has_units) return "a stop inside a pass did not leave the unit file" + mode;
      if (r.has_trie) return "a stop while building left a trie file" + mode;
      continue;
    }
    if (r.code != 0) return "run failed with " + std::to_string(r.code) + mode + ": " + r.out;
    if (!ends_with(r.out, "Done.\n")) return "run does not end with \"Done.\"" + mode;
    if (r.has_units) return "unit file left after success" + mode;
    if (!r.has_trie) return "no trie file after success" + mode;
    std::string closing = " ";
    closing += std::to_string(reading.pieces) + " words processed (" + std::to_string(prefixes) +
               " units allocated)\n";
    if (closing_line(r.out) != closing) return "closing count missing: " + closing + mode;
    if (std::string why = check_layout(r.trie); !why.empty()) return why + mode;
    if (std::string why = check_words(r.trie, expected); !why.empty()) return why + mode;
    if (!optimize) {
      if (r.trie.size() / 4 != prefixes) return "not every unit was written";
      plain_file = r.trie;
      continue;
    }
    const long reduced = number_after(r.out, " Compression reduced ", " sub-tries\n");
    if (reduced < 0) return "no count of the sub-tries reduced" + mode;
    if (reduced == 0 && !same_bytes(r.trie, plain_file))
      return "compression without a merge changed the trie file";
    if (r.trie.size() > plain_file.size()) return "compression made the trie file longer";
  }
  // --large changes only how far the unit store may grow (and, past
  // 1,048,576 units, how the records keep their links): below the default
  // limit the run must say and leave exactly what it does without it.
  if (prefixes > kMaxUnits) return "";
  // (Standard error differs only where a hint gives the command line
  // back.)
  const RunOutcome large = run_in_memory(text, true, true);
  std::string large_err = large.err;
  if (const std::size_t at = large_err.find("--large "); at != std::string::npos)
    large_err.erase(at, 8);
  if (large.code != compressed.code || !same_bytes(large.out, compressed.out)) {
    return "--large -o said or ended otherwise than -o";
  }
  if (!same_bytes(large_err, compressed.err))
    return "--large -o wrote otherwise to standard error: " + large.err;
  if (large.has_trie != compressed.has_trie || large.has_units != compressed.has_units ||
      !same_bytes(large.trie, compressed.trie) || large.stray != compressed.stray) {
    return "--large -o left other files than -o";
  }
  return "";
}

}  // namespace triemill::fuzz
