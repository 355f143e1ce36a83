/*
 * Turns one fuzz input into a trie file, a word list and a text, writes them to scratch files and
 * compares what the trielook commands say about them with answers worked out here. The --stats run
 * comes first and settles whether the file is accepted; a refused file only has to be refused in
 * the same way by the other commands. For an accepted file the --dump output, itself compared with
 * a separate walk of the trie, becomes the set of stored words from which the later expectations
 * are built. The helpers above check_look rebuild the expected output text, so a change to
 * trielook's wording or layout has to be made here too.
 */
#include "look_check.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <vector>

#include "check_tools.h"
#include "common/console.h"
#include "look/look_command.h"
#include "memory_files.h"
#include "memory_run.h"
#include "suggestion_reference.h"
#include "trie_walker.h"

namespace triemill::fuzz {
namespace {

constexpr std::size_t kLongestWord = 77;  // trielook's longest stored word
constexpr std::size_t kMostDrawn = 4000;  // the most records --dot draws
constexpr std::size_t kShown = 10;        // differences --check shows
constexpr std::size_t kWordsTried = 16;   // words of the input looked up

// Folds ASCII letters only, so 'Q' (0x51) becomes 'q' (0x71) while bytes from 0x80 up stay as they
// are.
std::string fold(std::string_view w) {
  std::string s(w);
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
  }
  return s;
}

// The scratch directory, made once for the process and removed at its end.
struct Scratch {
  // Stays empty when mkdtemp fails, which check_look tests before it uses any path.
  std::string dir;
  Scratch() {
    const char* tmp =
        access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp");
    // mkdtemp overwrites the six X's in place, so it needs a writable buffer, and afterwards
    // pattern holds the real directory name.
    std::string pattern = std::string(tmp) + "/look_fuzz.XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) dir = pattern;
  }
  ~Scratch() {
    if (dir.empty()) return;
    // rmdir removes only an empty directory, so a new scratch file in check_look needs its name
    // added here.
    for (const char* name : {"/t.TRI", "/l.DIC", "/x.txt"}) std::remove((dir + name).c_str());
    rmdir(dir.c_str());
  }
  std::string path(const char* name) const { return dir + name; }
};

bool write_file(const std::string& path, std::string_view bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose stands first so that the file is closed even after a short write; buffered data may
  // also fail only at the close, hence its result counts too.
  return std::fclose(f) == 0 && ok;
}

struct Said {
  int code = -1;
  std::string out;
  std::string err;
};

// Runs one trielook command inside this process. argv is taken by value, so putting the program
// name in front does not alter the caller's vector.
Said look(std::vector<std::string> argv) {
  argv.insert(argv.begin(), "trielook");
  Console out(-1), err(-1);
  Said s;
  s.code = look::run_trielook(argv, out, err, -1);
  s.out = out.captured();
  s.err = err.captured();
  return s;
}

// Splits at line feeds and drops them. Empty lines in the middle are kept, a last line without a
// line feed counts, and a final line feed adds no empty line: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t end = text.find('\n', from);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(from, end - from));
    from = end + 1;
  }
  return lines;
}

// --suggest's line for `word`, by brute force over the stored words.
std::string suggestion_line(const std::string& word, const std::set<std::string, ByteLess>& stored,
                            std::size_t max) {
  const std::string folded = fold(word);
  if (stored.count(folded) != 0) return word + ": ok\n";
  std::string line = word + ":";
  // A longer word gets no search and its line ends at the colon, the same line as for a search
  // that finds nothing.
  if (folded.size() <= kLongestWord + look::kLengthDrift) {
    const auto near = testing::brute_force_suggestions(look::EditCosts(), stored, folded, max);
    for (std::size_t k = 0; k < near.size(); ++k) line += (k == 0 ? " " : ", ") + near[k].second;
  }
  return line + "\n";
}

// Bytes from 0x80 up count as letters in any encoding, so an accented character never splits a
// run.
bool is_letter(unsigned char c) {
  return c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// --unknown's output for a text without apostrophes: its runs of letter
// bytes of two or more, those not stored, each once (folded), spelled as
// first met.
std::string unknown_lines(std::string_view text, const std::set<std::string, ByteLess>& stored) {
  std::set<std::string> met;
  std::string said;
  std::size_t i = 0;
  while (i < text.size()) {
    if (!is_letter(static_cast<unsigned char>(text[i]))) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && is_letter(static_cast<unsigned char>(text[end]))) ++end;
    const std::string_view run = text.substr(i, end - i);
    const std::string folded = fold(run);
    // The insert comes last, so it both records the run and tells whether this is its first
    // spelling. With "bar" stored, "Foo foo bar x" gives only "Foo": the second is a repeat, the
    // third is stored and the fourth is too short.
    if (run.size() >= 2 && stored.count(folded) == 0 && met.insert(folded).second) {
      said += std::string(run) + "\n";
    }
    i = end;
  }
  return said;
}

// The value starts at column 21 counted from 0: "words:" has 6 characters and gets 15 spaces.
std::string padded(std::string_view label, long value) {
  std::string s(label);
  while (s.size() < 21) s.push_back(' ');
  return s + std::to_string(value) + "\n";
}

// --check's output for the stored and the expected words.
std::string check_report(const std::set<std::string, ByteLess>& stored,
                         const std::set<std::string, ByteLess>& expected) {
  // Both lists are filled in the sets' byte order, which decides which words fall among the first
  // kShown. With 12 missing words, 10 are listed, followed by "... and 2 more missing words".
  std::vector<std::string> missing, extra;
  for (const std::string& w : expected) {
    if (stored.count(w) == 0) missing.push_back(w);
  }
  for (const std::string& w : stored) {
    if (expected.count(w) == 0) extra.push_back(w);
  }
  std::string s = "expected: " + std::to_string(expected.size()) +
                  " distinct words\nstored:   " + std::to_string(stored.size()) +
                  " distinct words\nmissing:  " + std::to_string(missing.size()) +
                  "\nextra:    " + std::to_string(extra.size()) + "\n";
  for (const auto* what : {"missing", "extra"}) {
    const std::vector<std::string>& words = what[0] == 'm' ? missing : extra;
    for (std::size_t k = 0; k < words.size() && k < kShown; ++k)
      s += std::string(what) + " word: " + words[k] + "\n";
    if (words.size() > kShown)
      s += "... and " + std::to_string(words.size() - kShown) + " more " + what + " words\n";
  }
  return s + (missing.empty() && extra.empty() ? "The file stores exactly the words of the list.\n"
                                               : "The file and the list differ.\n");
}

// The trie file of `list`, compiled in memory.
std::string compiled(std::string_view list, bool optimize) {
  static testing::MemoryFiles files;
  // The store outlives the call, so it is emptied first; otherwise a w.TRI from an earlier list
  // could be taken for this one's.
  files.clear();
  files.put("w.DIC", list);
  std::vector<std::string> argv = {"triemill", "w"};
  if (optimize) argv.push_back("-o");
  run_on_files(files, argv);
  std::string trie;
  files.get("w.TRI", trie);
  return trie;
}

}  // namespace

std::string check_look(std::string_view input) {
  // One directory serves all inputs of the process, and the three files in it are overwritten each
  // time.
  static Scratch scratch;
  if (scratch.dir.empty()) return "no scratch directory";
  if (input.size() < 2) return "";
  const auto flags = static_cast<unsigned char>(input[0]);
  const auto knob = static_cast<unsigned char>(input[1]);
  const std::vector<std::string_view> parts = three_parts(input.substr(2));
  const bool from_list = (flags & 1) != 0;
  const bool damaged = from_list && (flags & 4) != 0;
  std::string trie = from_list ? compiled(parts[0], (flags & 2) != 0) : std::string(parts[0]);
  // knob | 1 is never zero, so the chosen byte really changes. With knob 10 and a trie of 100
  // bytes, byte 130 % 100 = 30 is XORed with 11.
  if (damaged && !trie.empty()) trie[(knob * 13u) % trie.size()] ^= static_cast<char>(knob | 1);
  // The first part can stand in for an empty list only when it is a list itself, not raw trie
  // bytes.
  const std::string_view list = parts[1].empty() && from_list ? parts[0] : parts[1];
  const std::string tri = scratch.path("/t.TRI");
  const std::string dic = scratch.path("/l.DIC");
  const std::string txt = scratch.path("/x.txt");
  if (!write_file(tri, trie) || !write_file(dic, list) || !write_file(txt, parts[2]))
    return "cannot write the scratch files";

  std::vector<std::string> words;
  for (std::string w : lines_of(parts[2])) {
    w.erase(std::remove(w.begin(), w.end(), '\r'), w.end());
    // The limit of 100 lies above kLongestWord, so words too long to be stored are tried as well.
    if (!w.empty() && w.size() <= 100 && words.size() < kWordsTried) words.push_back(w);
  }
  const std::size_t max = 1 + knob % 12;

  const Said stats = look({"--stats", tri});
  if (stats.code == 2) {
    // Only an undamaged, non-empty compiled file must be accepted; raw or damaged bytes may be
    // refused.
    if (from_list && !damaged && !trie.empty())
      return "a compiled trie file was refused: " + stats.err;
    // Refused: every command refuses it alike.
    const std::vector<std::vector<std::string>> commands = {{tri, "ab"},
                                                            {"--dump", tri},
                                                            {"--dump", "--sorted", tri},
                                                            {"--check", tri, dic},
                                                            {"--stats", "--json", tri},
                                                            {"--dot", tri},
                                                            {"--dot", "--prefix=a", tri},
                                                            {"--unknown", tri, txt},
                                                            {"--suggest", tri, "ab"}};
    for (const auto& command : commands) {
      const Said s = look(command);
      // rfind with position 0 matches only at the start, so the message has to begin with the
      // program name and the file's path.
      if (s.code != 2 || !s.out.empty() || s.err.rfind("trielook: " + tri + ": ", 0) != 0) {
        return "a refused file was not refused alike by " + command[0] + ": " + s.err;
      }
    }
    return "";
  }
  if (stats.code != 0) return "--stats ended with " + std::to_string(stats.code);

  const Said dump = look({"--dump", tri});
  if (dump.code != 0 || !dump.err.empty()) return "--dump failed on an accepted file";
  const std::vector<std::string> dumped = lines_of(dump.out);
  const std::set<std::string, ByteLess> stored(dumped.begin(), dumped.end());
  if (stored.size() != dumped.size()) return "--dump gave a word twice";
  bool sound = true;
  const std::set<std::string> walked = testing::trie_words(trie, &sound);
  // The two walks are compared only when the check's own walker reports the file as sound.
  // Comparing element by element relies on both sets being in the same byte order.
  if (sound && !std::equal(walked.begin(), walked.end(), stored.begin(), stored.end())) {
    return "--dump and the check's own walk disagree";
  }
  if (from_list && !damaged) {
    const WordList expected = sorted_words(read_by_the_rules(parts[0]).words);
    if (!std::equal(expected.begin(), expected.end(), stored.begin(), stored.end())) {
      return "--dump of a compiled file is not the list's words";
    }
  }
  std::string sorted;
  for (const std::string& w : stored) sorted += w + "\n";
  if (look({"--dump", "--sorted", tri}).out != sorted)
    return "--dump --sorted is not --dump sorted";

  // Lookups: some stored words, each also upper-cased, and the words given.
  std::vector<std::string> asked;
  for (std::size_t k = 0; k < dumped.size() && k < kWordsTried; ++k) {
    // Spreads the picks over the whole dump: of 40 words it takes numbers 0, 2, 5 and so on up to
    // 37; with 16 or fewer it takes each once.
    asked.push_back(dumped[k * dumped.size() / std::min(dumped.size(), kWordsTried)]);
  }
  // n is fixed before the loop because the loop appends to asked; without it the upper-cased
  // copies would be visited too and the loop would not end.
  for (std::size_t k = 0, n = asked.size(); k < n; ++k) {
    std::string upper = asked[k];
    for (char& c : upper) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
    }
    asked.push_back(upper);
  }
  asked.insert(asked.end(), words.begin(), words.end());
  if (!asked.empty()) {
    std::vector<std::string> argv = {tri};
    argv.insert(argv.end(), asked.begin(), asked.end());
    const Said found = look(argv);
    std::string want;
    bool all = true;
    for (const std::string& w : asked) {
      const bool held = stored.count(fold(w)) != 0;
      all = all && held;
      // The answer repeats the word as it was asked, not folded, and a single missing word makes
      // the exit code 1.
      want += w + (held ? "\tfound\n" : "\tmissing\n");
    }
    if (found.out != want || found.code != (all ? 0 : 1))
      return "lookups disagree with --dump: " + found.out;
  }

  // --stats.
  long word_ends = 0;
  // Records are four bytes long and the word-end flag is bit 0x10 of the second byte, so i runs
  // over 1, 5, 9 and so on.
  for (std::size_t i = 1; i < trie.size(); i += 4)
    word_ends += (static_cast<unsigned char>(trie[i]) & 0x10) != 0;
  for (const std::string& line :
       {padded("records:", static_cast<long>(trie.size() / 4)), padded("word ends:", word_ends),
        padded("words:", static_cast<long>(stored.size()))}) {
    if (stats.out.find(line) == std::string::npos) return "--stats does not say " + line;
  }
  if (look({"--stats", "--json", tri})
          .out.find("\"words\": " + std::to_string(stored.size()) + ",") == std::string::npos) {
    return "--stats --json does not count the words";
  }

  // --check against the list, read by the reading rules.
  const Reading reading = read_by_the_rules(list);
  // The set drops words the list repeats, since --check counts distinct words.
  const std::set<std::string, ByteLess> expected(reading.words.begin(), reading.words.end());
  const Said check = look({"--check", tri, dic});
  const std::string report = check_report(stored, expected);
  const bool equal = report.ends_with("exactly the words of the list.\n");
  if (check.out != report || check.code != (equal ? 0 : 1))
    return "--check says otherwise than the comparison: " + check.out;
  const Said json = look({"--check", "--json", tri, dic});
  if (json.code != check.code ||
      json.out.find(equal ? "\"equal\": true" : "\"equal\": false") == std::string::npos) {
    return "--check --json disagrees with --check";
  }

  // --dot, whole and below a prefix.
  const Said dot = look({"--dot", tri});
  // The limit applies to the records of the whole file: 4000 are drawn with exit code 0, 4001 are
  // refused with 2.
  if (dot.code != (trie.size() / 4 <= kMostDrawn ? 0 : 2))
    return "--dot ended with " + std::to_string(dot.code);
  std::string prefix;
  if ((flags & 8) != 0 && !dumped.empty()) {
    const std::string& w = dumped[knob % dumped.size()];
    // Takes between one letter and the whole word: knob 7 on a word of five letters gives 1 + 7 %
    // 5 = 3 letters.
    prefix = w.substr(0, 1 + knob % w.size());
  } else if (!words.empty()) {
    prefix = words[0];
  }
  if (!prefix.empty()) {
    const std::string folded = fold(prefix);
    const bool begins = std::any_of(stored.begin(), stored.end(),
                                    [&](const std::string& w) { return w.starts_with(folded); });
    const Said below = look({"--dot", "--prefix=" + prefix, tri});
    const bool too_many = below.err.find("too many to draw") != std::string::npos;
    // A prefix that some word begins with may still be refused for its size, but for no other
    // reason; any other prefix must end with 2 and say that no word begins with it.
    if (begins ? !(below.code == 0 || (below.code == 2 && too_many))
               : (below.code != 2 || below.err.find("no word begins with") == std::string::npos)) {
      return "--dot --prefix=" + shown(prefix) + " ended with " + std::to_string(below.code) +
             ": " + below.err;
    }
  }

  // --unknown on the text, --suggest on its words.
  const Said unknown = look({"--unknown", tri, txt});
  // unknown_lines does not model apostrophes, so a text containing one gets the weaker test that
  // no reported word is stored.
  if (parts[2].find('\'') == std::string_view::npos) {
    const std::string want = unknown_lines(parts[2], stored);
    if (unknown.out != want || unknown.code != (want.empty() ? 0 : 1))
      return "--unknown names other words: " + unknown.out;
  } else {
    for (const std::string& w : lines_of(unknown.out)) {
      if (stored.count(fold(w)) != 0) return "--unknown names the stored word " + shown(w);
    }
  }
  std::vector<std::string> suggested = words;
  for (std::size_t k = 0; k < dumped.size() && k < 4; ++k) {
    // Makes near misses of stored words by swapping the first two letters and adding an 'e':
    // "house" becomes "ohusee". In a small dump the same word may come up more than once, and each
    // request expects its own line.
    std::string near = dumped[(k * 7 + knob) % dumped.size()];
    if (near.size() > 1) std::swap(near[0], near[1]);
    near.push_back('e');
    suggested.push_back(near);
  }
  if (!suggested.empty()) {
    std::vector<std::string> argv = {"--suggest", "--max", std::to_string(max), tri};
    argv.insert(argv.end(), suggested.begin(), suggested.end());
    const Said suggest = look(argv);
    std::string want;
    for (const std::string& w : suggested) want += suggestion_line(w, stored, max);
    if (suggest.out != want)
      return "--suggest differs from the brute-force search:\n" + suggest.out + "wanted:\n" + want;
  }
  return "";
}

}  // namespace triemill::fuzz
