#include "compile_check.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/console.h"
#include "driver/run.h"
#include "in_process.h"
#include "common/limits.h"
#include "common/word_text.h"
#include "trie/unit.h"
#include "trie/word_reader.h"
#include "trie_walker.h"

namespace triemill::fuzz {
namespace {

constexpr std::size_t kPiece = kMaxPieceLength;
constexpr std::size_t kMaxUnits = static_cast<std::size_t>(kMaxUnitIndex) + 1;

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
struct Reading {
  long pieces = 0;
  std::vector<std::string> words;  // in list order, duplicates kept
};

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

struct Record {
  unsigned char letter;
  unsigned char byte1;
  std::uint32_t link;
  bool word_end() const { return (byte1 & 0x10) != 0; }
  bool no_child() const { return (byte1 & 0x20) != 0; }
};

std::vector<Record> records_of(std::string_view file) {
  std::vector<Record> records;
  for (std::size_t i = 0; i + 4 <= file.size(); i += 4) {
    const auto* b = reinterpret_cast<const unsigned char*>(file.data() + i);
    records.push_back({b[0], b[1],
                       (static_cast<std::uint32_t>(b[1] & 0x0F) << 16) | b[2] |
                           (static_cast<std::uint32_t>(b[3]) << 8)});
  }
  return records;
}

// The layout rules of a trie file that hold whatever the words: whole
// records, links inside the file, a child chain right after its record,
// jump records only as a chain head below the record before, leading to an
// ordinary record, and no record that the root cannot reach.
std::string check_layout(std::string_view file) {
  if (file.size() % 4 != 0) return "trie file of " + std::to_string(file.size()) + " bytes";
  const std::vector<Record> r = records_of(file);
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
  std::vector<bool> seen(n, false);
  std::vector<std::size_t> heads = {0};
  std::vector<bool> head_done(n, false);
  while (!heads.empty()) {
    std::size_t i = heads.back();
    heads.pop_back();
    if (head_done[i]) continue;
    head_done[i] = true;
    for (std::size_t steps = 0; steps <= n; ++steps) {
      seen[i] = true;
      if (r[i].letter == 0) {
        if (!head_done[r[i].link]) heads.push_back(r[i].link);
        break;
      }
      if (!r[i].no_child() && !head_done[i + 1]) heads.push_back(i + 1);
      if (r[i].link == 0) break;
      i = r[i].link;
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (!seen[i]) return "record " + std::to_string(i) + " cannot be reached";
  }
  return "";
}

// Checks that `file` spells exactly `expected`.
std::string check_words(std::string_view file, const std::set<std::string>& expected) {
  bool ok = false;
  const std::set<std::string> found = testing::trie_words(file, &ok);
  if (!ok) return "the walk of the trie file met a malformed file";
  for (const std::string& w : expected) {
    if (found.count(w) == 0) return "stored word " + shown(w) + " missing";
  }
  for (const std::string& w : found) {
    if (expected.count(w) == 0) return "word " + shown(w) + " in the trie file but not in the list";
  }
  // The same by spelling each word, and near misses that are not words.
  for (const std::string& w : expected) {
    if (!testing::trie_contains(file, w)) return "stored word " + shown(w) + " cannot be spelled";
    std::string upper = w;
    for (char& c : upper) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
    }
    if (!testing::trie_contains(file, upper)) return "upper-cased " + shown(w) + " cannot be spelled";
    for (const std::string& miss : {w.substr(0, w.size() - 1), w + "a", w + "\xff"}) {
      if (expected.count(miss) == 0 && testing::trie_contains(file, miss)) {
        return "non-word " + shown(miss) + " can be spelled";
      }
    }
  }
  return "";
}

// The number of distinct non-empty prefixes of `words`: in sorted order,
// each word adds those longer than what it shares with the one before.
std::size_t distinct_prefixes(const std::set<std::string>& words) {
  std::size_t count = 0;
  const std::string* previous = nullptr;
  for (const std::string& w : words) {
    std::size_t shared = 0;
    if (previous != nullptr) {
      while (shared < w.size() && shared < previous->size() && w[shared] == (*previous)[shared]) ++shared;
    }
    count += w.size() - shared;
    previous = &w;
  }
  return count;
}

// A scratch directory for the runs with files, made once per process and
// removed at its end.
std::string scratch_dir;

void remove_scratch() {
  for (const char* suffix : {".DIC", ".TRI", ".TR$", ".USR"}) {
    ::unlink((scratch_dir + "/w" + suffix).c_str());
  }
  ::rmdir(scratch_dir.c_str());
}

const std::string& scratch() {
  if (scratch_dir.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm"
                       : (tmp != nullptr && *tmp != '\0') ? tmp
                                                          : "/tmp";
    std::string pattern = base + "/triemill-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    scratch_dir = pattern;
    std::atexit(remove_scratch);
  }
  return scratch_dir;
}

bool put_file(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return ::close(fd) == 0 && done == bytes.size();
}

// The file's bytes, or nothing when it does not exist.
bool get_file(const std::string& path, std::string& bytes) {
  bytes.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[1 << 16];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return n == 0;
}

bool ends_with(const std::string& s, std::string_view tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The whole run with files: the trie file must be the in-process one (or,
// for a list that stores nothing, the stop must leave the files it names).
std::string check_run(std::string_view text, bool optimize, const testing::InProcessResult& in_process) {
  const std::string base = scratch() + "/w";
  if (!put_file(base + ".DIC", text)) return "cannot write the scratch word list";
  Console out(-1);
  std::vector<std::string> argv = {"triemill", base};
  if (optimize) argv.push_back("-o");
  const int code = run_compiler(argv, out, -1);
  const std::string& said = out.captured();
  std::string trie, units;
  const bool has_trie = get_file(base + ".TRI", trie);
  const bool has_units = get_file(base + ".TR$", units);
  // Nothing stays behind between runs, nor after one that ends the process.
  for (const char* suffix : {".DIC", ".TRI", ".TR$"}) ::unlink((base + suffix).c_str());
  if (in_process.status) {
    if (code != in_process.status->exit_code) return "run exit code " + std::to_string(code);
    if (!ends_with(said, in_process.status->message)) return "run does not end with the pass's message";
    if (said.find("Done.") != std::string::npos) return "\"Done.\" after a failure";
    if (!has_trie || !has_units) return "a stop inside a pass did not leave both files";
    if (trie != in_process.trie_file) return "trie file left by the stop differs";
    return "";
  }
  if (code != 0) return "run failed with " + std::to_string(code) + ": " + said;
  if (!ends_with(said, "Done.\n")) return "run does not end with \"Done.\"";
  if (has_units) return "unit file left after success";
  if (!has_trie) return "no trie file after success";
  if (trie != in_process.trie_file) return "trie file differs from the in-process compile";
  return "";
}

}  // namespace

std::string check_trie_file(std::string_view file, const std::set<std::string>& expected) {
  if (std::string why = check_layout(file); !why.empty()) return why;
  return check_words(file, expected);
}

std::string check_compile(std::string_view text) {
  const Reading reading = read_by_the_rules(text);
  if (stored_words(text) != reading.words) return "the program's reader and the rules disagree";
  const std::set<std::string> expected(reading.words.begin(), reading.words.end());
  const std::size_t prefixes = distinct_prefixes(expected);

  std::string plain_file;
  for (bool optimize : {false, true}) {
    const std::string mode = optimize ? " (with -o)" : " (without -o)";
    const testing::InProcessResult r = testing::compile_in_process(text, optimize);
    if (expected.empty()) {
      if (!r.status || r.status->exit_code != 1 || r.status->message != "ERROR: dictionary is empty.\n") {
        return "a list that stores nothing was not refused as empty" + mode;
      }
    } else if (prefixes > kMaxUnits) {
      if (!r.status || r.status->exit_code != 2) return "too large a list was not refused" + mode;
      continue;  // the run with files would only repeat this, slowly
    } else if (r.status) {
      return "unexpected stop" + mode + ": " + r.status->message;
    } else {
      if (static_cast<std::size_t>(r.units.count()) != prefixes) {
        return std::to_string(r.units.count()) + " units for " + std::to_string(prefixes) + " prefixes" + mode;
      }
      std::string closing = " ";
      closing += std::to_string(reading.pieces) + " words processed (" + std::to_string(prefixes) +
                 " units allocated)\n";
      if (r.output.find(closing) == std::string::npos) return "closing count missing: " + closing;
      if (std::string why = check_trie_file(r.trie_file, expected); !why.empty()) return why + mode;
      if (!optimize) {
        if (r.trie_file.size() / 4 != prefixes) return "not every unit was written";
        plain_file = r.trie_file;
      } else if (r.counts.reduced == 0 && r.trie_file != plain_file) {
        return "compression without a merge changed the trie file";
      } else if (r.trie_file.size() > plain_file.size()) {
        return "compression made the trie file longer";
      }
    }
    if (std::string why = check_run(text, optimize, r); !why.empty()) return why + mode;
  }
  return "";
}

}  // namespace triemill::fuzz
