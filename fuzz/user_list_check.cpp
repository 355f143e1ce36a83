/*
 * Turns one fuzz input into up to four files in memory, runs the compiler on them once, and
 * compares the exit code, messages and files with a model worked out here. The model follows the
 * run in order: the journal is settled, the user list is added, the main list is compiled. Its
 * state is main (the text expected in w.DIC, or none), user (whether w.USR should remain) and want
 * (the files expected afterwards). The first disagreement is returned as text.
 */
#include "user_list_check.h"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "check_tools.h"
#include "memory_files.h"
#include "memory_run.h"

namespace triemill::fuzz {
namespace {

constexpr std::string_view kMagic = "TMJRNL1\n";
// Eight magic bytes and three 8-byte numbers: 8 + 3 * 8 = 32.
constexpr std::size_t kHeader = 32;

// 32-bit FNV-1a, with the product wrapping modulo 2^32. The loop variable is unsigned so that a
// byte such as 0xFF is not sign-extended into the upper bits.
std::uint32_t fnv1a(std::string_view bytes) {
  std::uint32_t hash = 2166136261u;
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 16777619u;
  }
  return hash;
}

void put_u64(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Undoes put_u64, lowest byte first. The caller must pass at least eight bytes; further ones are
// ignored.
std::uint64_t get_u64(std::string_view in) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(in[i]);
  return v;
}

// A journal as the README describes it, for a main list whose old text
// is `old` and whose change begins at `offset`.
std::string journal_for(std::string_view old, bool existed, std::size_t offset) {
  std::string j(kMagic);
  put_u64(j, existed ? 1 : 0);
  put_u64(j, old.size());
  put_u64(j, offset);
  j += old.substr(offset);
  const std::uint32_t hash = fnv1a(j);
  for (int i = 0; i < 4; ++i) j.push_back(static_cast<char>((hash >> (8 * i)) & 0xFF));
  return j;
}

struct Journal {
  bool existed = false;
  std::uint64_t length = 0;
  std::uint64_t offset = 0;
  std::string_view tail;
};

// The journal read by the layout alone; nothing when it is cut off or
// its hash does not match.
std::optional<Journal> parse_journal(std::string_view j) {
  if (j.size() < kHeader + 4 || !same_bytes(j.substr(0, 8), kMagic)) return std::nullopt;
  const std::uint64_t existed = get_u64(j.substr(8));
  Journal r;
  r.existed = existed == 1;
  r.length = get_u64(j.substr(16));
  r.offset = get_u64(j.substr(24));
  // The offset is compared before the subtraction, which would otherwise wrap. A length of 10 and
  // an offset of 4 call for 6 tail bytes, 42 in the whole journal.
  if (existed > 1 || r.offset > r.length || j.size() - kHeader - 4 != r.length - r.offset)
    return std::nullopt;
  const std::uint32_t hash = fnv1a(j.substr(0, j.size() - 4));
  for (int i = 0; i < 4; ++i) {
    if (static_cast<unsigned char>(j[j.size() - 4 + i]) != ((hash >> (8 * i)) & 0xFF))
      return std::nullopt;
  }
  // A view into the caller's text, which must outlive the result.
  r.tail = j.substr(kHeader, j.size() - kHeader - 4);
  return r;
}

// What the main list holds after the user text is added as the README
// says: the text up to its first 0x1A, a CR LF when its last line (CRs
// aside) is open, the user text up to its first 0x1A with CRs dropped and
// each line feed written as CR LF. An empty user text changes nothing.
std::string appended(const std::optional<std::string>& main, std::string_view user) {
  std::string text = main.value_or("");
  user = user.substr(0, user.find('\x1a'));
  std::string added;
  for (char c : user) {
    if (c == '\r') continue;
    if (c == '\n') added.push_back('\r');
    added.push_back(c);
  }
  // Returning before the cut below keeps the main list's 0x1A and what follows it. A user text of
  // CRs alone, or one starting with 0x1A, ends here too.
  if (added.empty()) return text;
  text = text.substr(0, text.find('\x1a'));
  bool has_text = false;
  char last = 0;
  for (char c : text) {
    if (c == '\r') continue;
    has_text = true;
    last = c;
  }
  // Without this, a main text of bat and a user text of cat would join into the single word batcat
  // instead of giving two lines.
  if (has_text && last != '\n') text += "\r\n";
  return text + added;
}

bool has_line(const std::string& said, const std::string& line) {
  return said.find(line) != std::string::npos;
}

}  // namespace

std::string check_user_list(std::string_view input) {
  if (input.size() < 3) return "";
  const auto flags = static_cast<unsigned char>(input[0]);
  const auto place = static_cast<unsigned char>(input[1]);
  // The low bit keeps the XOR mask from being zero, so damage always changes the byte.
  const auto damage = static_cast<unsigned char>(input[2] | 1);
  const std::vector<std::string_view> parts = three_parts(input.substr(3));
  const bool has_main = (flags & 1) != 0;
  const bool has_user = (flags & 2) != 0;
  const int journal_mode = (flags >> 2) & 3;
  const bool existed = (flags & 16) != 0;
  const bool yes = (flags & 32) != 0;
  const bool optimize = (flags & 64) != 0;
  const bool old_trie = (flags & 128) != 0;

  std::optional<std::string> journal;
  if (journal_mode == 1) {
    journal = std::string(parts[2]);
  } else if (journal_mode >= 2) {
    // The added 1 lets the offset equal the length: 5 bytes of old text allow 0 to 5, and an empty
    // text gives offset 0.
    journal = journal_for(parts[2], existed, place % (parts[2].size() + 1));
    if (journal_mode == 3) (*journal)[(place * 7u) % journal->size()] ^= static_cast<char>(damage);
  }

  // Kept between calls, so it must be emptied or files of the previous input would join this run.
  static testing::MemoryFiles files;
  files.clear();
  std::map<std::string, std::string> before;
  if (has_main) before["w.DIC"] = std::string(parts[0]);
  if (has_user) before["w.USR"] = std::string(parts[1]);
  if (journal) before["w.DI$"] = *journal;
  if (old_trie) before["w.TRI"] = std::string(kOldTrie);
  for (const auto& [name, bytes] : before) files.put(name, bytes);

  std::vector<std::string> argv = {"triemill"};
  if (yes) argv.push_back("--yes");
  argv.push_back("w");
  if (optimize) argv.push_back("-o");
  const auto [code, said, told] = run_on_files(files, argv);
  std::map<std::string, std::string> after;
  for (const std::string& name : files.names()) files.get(name, after[name]);

  // What the README says happens, step by step.
  std::optional<std::string> main;
  if (has_main) main = std::string(parts[0]);
  bool user = has_user;
  if (journal) {
    const std::optional<Journal> j = parse_journal(*journal);
    if (!j) {
      if (!has_line(told,
                    "triemill: deleted w.DI$, an unfinished journal of an interrupted run (w.DIC "
                    "had not been changed)\n")) {
        return "a journal that does not check out was not deleted as unfinished: " + told;
      }
    } else if (user) {
      if (j->existed && !main) {
        // Nothing to put the bytes back into: the run stops there.
        if (code != 1 || !has_line(told, "triemill: cannot put back w.DIC from w.DI$: ")) {
          return "a journal for a main list that is gone did not stop the run: " + told;
        }
        if (after != before) return "the stop at the journal changed a file";
        return "";
      }
      if (!j->existed) {
        // The journal records that there was no main list before, so undoing leaves none.
        main.reset();
      } else {
        // Cuts the list back to the offset, or fills it up with zero bytes when it is shorter.
        // With offset 3 and one line feed as the tail, bat CR LF cat becomes bat and a line feed.
        main->resize(static_cast<std::size_t>(j->offset), '\0');
        *main += j->tail;
      }
      if (!has_line(told,
                    "triemill: w.DIC put back from w.DI$ as it was before an interrupted run began "
                    "to add w.USR\n")) {
        return "the main list was not put back from the journal: " + told;
      }
    } else if (!has_line(
                   told,
                   "triemill: deleted w.DI$, left by a run that had added w.USR to w.DIC\n")) {
      return "a journal without a user list was not deleted: " + told;
    }
  }
  // Whether a trie or w.TR$ should be there depends on how the run ended, so both are taken as
  // found and judged further down.
  std::string trie;
  const bool has_trie = after.count("w.TRI") != 0;
  if (has_trie) trie = after["w.TRI"];
  const bool has_units = after.count("w.TR$") != 0;
  std::map<std::string, std::string> want;
  if (user && yes) {
    if (!has_line(said, "User dictionary found.\nIntegrate it in the main dictionary (y/n)?\n"))
      return "no question";
    // A missing main list counts as empty text, so main holds a value from here on.
    main = appended(main, parts[1]);
    user = false;
  }
  if (main) want["w.DIC"] = *main;
  if (user) want["w.USR"] = std::string(parts[1]);
  if (has_trie) want["w.TRI"] = trie;
  if (has_units) want["w.TR$"] = after["w.TR$"];
  // want has no entry for w.DI$, so a journal still present counts as stray.
  if (after != want) {
    std::string why = "the files after the run are not what the README says:";
    for (const auto& [name, bytes] : after)
      why += " " + name +
             (want.count(name) == 0 ? " (stray)"
              : want[name] == bytes ? ""
                                    : " (other bytes)");
    for (const auto& [name, bytes] : want) {
      if (after.count(name) == 0) why += " " + name + " missing";
    }
    return why;
  }
  const bool trie_kept = has_trie == old_trie && (!old_trie || same_bytes(trie, kOldTrie));
  // Three reasons not to compile: no main list, a user list not added, or an old trie without
  // --yes. Only the message for the first that applies is looked for.
  if (!main || user || (old_trie && !yes)) {
    if (code != 1) return "a run that cannot compile ended with " + std::to_string(code);
    if (!trie_kept || has_units) return "a run that cannot compile touched the trie file";
    if (!main && !has_line(said, "ERROR: Cannot open file 'w.DIC'.\n"))
      return "no word of the missing main list";
    if (main && user && !has_line(said, "ERROR: Cannot open file 'w.USR'.\n"))
      return "no word of the user list left";
    if (main && !user && !has_line(said, "Aborting.\n")) return "no \"Aborting.\"";
    return "";
  }
  const WordList expected = sorted_words(read_by_the_rules(*main).words);
  if (expected.empty()) {
    // This stop is expected to leave w.TR$ behind and the trie as it was; a finished run leaves a
    // trie and no w.TR$.
    if (code != 1 || !ends_with(said, "\nERROR: dictionary is empty.\n"))
      return "a main list that stores nothing was not refused";
    if (!trie_kept || !has_units) return "the empty stop left the wrong files";
    return "";
  }
  if (code != 0 || !ends_with(said, "Done.\n"))
    return "the run failed: " + said.substr(said.size() > 200 ? said.size() - 200 : 0);
  if (!has_trie || has_units) return "a finished run left the wrong files";
  if (std::string why = check_layout(trie); !why.empty()) return why;
  return check_words(trie, expected);
}

}  // namespace triemill::fuzz
