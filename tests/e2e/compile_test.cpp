// The compiler end to end on small word lists: exact output, exact trie
// bytes, exit codes and the files left on disk.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "banner.h"
#include "process_runner.h"
#include "reading_rules.h"
#include "test_files.h"
#include "trie_walker.h"

namespace triemill::testing {
namespace {

// One 4-byte record.
std::string record(int letter, int flags, std::uint32_t link) {
  // The link is 20 bits wide: its top four bits share the second byte with the flags, then come
  // the low byte and the middle byte. Flags 0x30 with link 0x12345 give 0x31, 0x45, 0x23 after the
  // letter. A link of 0x100000 or more would run into the flag bits.
  return bytes({letter, flags | static_cast<int>(link >> 16), static_cast<int>(link & 0xFF),
                static_cast<int>((link >> 8) & 0xFF)});
}

// What a run without compression prints from "Sorting trie..." on, for a
// trie of `units` units that are all written.
std::string sort_and_fixup_output(long units) {
  std::string s = "Sorting trie...\n";
  // A progress line is due at unit 0 and after that at multiples of 64, so 6 units give one line
  // and 100 units give two (0 and 64). The lines end in a carriage return because the next text
  // overwrites them.
  for (long i = 0; i < units; i += 64)
    s += std::to_string(i) + " of " + std::to_string(units) + " sorted\r";
  s += ' ';
  s += std::to_string(units) + " units left after compression and sort.\n";
  s += "Updating links...\n";
  for (long i = 0; i < units; i += 64)
    s += std::to_string(i) + " of " + std::to_string(units) + "\r";
  // The 18 blanks wipe the last progress line; even "520000 of 520001" is only 16 characters long.
  s += "                  \rDone.\n";
  return s;
}

// Both words end in "at", so with -o the second "at" can be replaced by a reference to the first,
// and six units become five.
TEST(Compile, BatCatWithCompressionPrintsEveryLine) {
  TempDir dir;
  write_file(dir.file("d.DIC"), "bat\ncat\n");
  RunResult r = run_program(TRIEMILL_BINARY, {"d", "-o"}, {.cwd = dir.path()});
  EXPECT_EQ(r.exit_code, 0);
  // The percentages follow the squares of the unit numbers: unit 2 of 6 gives 4/36 = 11%, unit 5
  // gives 25/36 = 69%. The sort still counts all 6 units, while the link pass counts the 5 that
  // are left.
  EXPECT_EQ(after_banner(r.out),
            "Creating trie structure...\n"
            "0 words processed (3 units)\r"
            " 2 words processed (6 units allocated)\n"
            "Compressing trie...\n"
            " Processing unit 1 (2%)\r Processing unit 2 (11%)\r Processing unit 3 (25%)\r"
            " Processing unit 4 (44%)\r Processing unit 5 (69%)\r"
            " Compression reduced 1 sub-tries\n"
            " (0 hashing conflicts)\n"
            "Sorting trie...\n"
            "0 of 6 sorted\r"
            " 5 units left after compression and sort.\n"
            "Updating links...\n"
            "0 of 5\r"
            "                  \r"
            "Done.\n");
  // Record 0 (b) links to its sibling c at record 3. The last record has letter 0 and link 1: it
  // stands in the place below c and leads to the a at record 1, so that "at" is stored once.
  EXPECT_EQ(read_file(dir.file("d.TRI")),
            bytes({0x62, 0, 3, 0, 0x61, 0, 0, 0, 0x74, 0x30, 0, 0, 0x63, 0, 0, 0, 0, 0x20, 1, 0}));
  EXPECT_FALSE(file_exists(dir.file("d.TR$")));
}

// One list compiled without -o, with the parts of the result that differ from list to list; the
// sort and link output is derived from `units`.
struct ListCase {
  std::string name;
  std::string list;
  std::string build_output;  // from "Creating trie structure..." to the unit total
  // Without compression there is one 4-byte record for each unit, so this is also the length of
  // `trie` divided by four.
  long units;
  std::string trie;
};

// In the expected bytes a unit's first child is the record right after it, and the link is the
// zero-based number of its next sibling, 0 when there is none.
std::vector<ListCase> list_cases() {
  std::vector<ListCase> cases;
  // The a at record 1 links to the o at record 3, and the t at record 2 links past the whole "ot"
  // branch to the r at record 5. Siblings stay in the order of the list, t before r. The first
  // progress line already counts the units of word 0, hence "0 words" beside "3 units".
  cases.push_back({"cat car cot", "cat\ncar\ncot\n",
                   "0 words processed (3 units)\r 3 words processed (6 units allocated)\n", 6,
                   bytes({0x63, 0, 0, 0, 0x61, 0,    3, 0, 0x74, 0x30, 5, 0,
                          0x6f, 0, 0, 0, 0x74, 0x30, 0, 0, 0x72, 0x30, 0, 0})});
  // The same list as in the test with -o, but here the second "at" keeps its own records 4 and 5.
  cases.push_back({"bat cat", "bat\ncat\n",
                   "0 words processed (3 units)\r 2 words processed (6 units allocated)\n", 6,
                   bytes({0x62, 0, 3, 0, 0x61, 0, 0, 0, 0x74, 0x30, 0, 0,
                          0x63, 0, 0, 0, 0x61, 0, 0, 0, 0x74, 0x30, 0, 0})});
  cases.push_back({"ab", "ab\n",
                   "0 words processed (2 units)\r 1 words processed (2 units allocated)\n", 2,
                   bytes({0x61, 0, 0, 0, 0x62, 0x30, 0, 0})});
  cases.push_back(
      {"CR LF, upper case, one-letter lines, no final LF", "A\r\nCAT\r\nI\r\ncar",
       "0 words processed (0 units)\r 4 words processed (4 units allocated)\n", 4,
       record('c', 0, 0) + record('a', 0, 0) + record('t', 0x30, 3) + record('r', 0x30, 0)});
  // The bytes are compared as unsigned values in the trie, with 0xFF an ordinary letter. The
  // literal is split because a and b are hex digits and would otherwise be taken into the \xff
  // escape.
  cases.push_back({"0xFF letters",
                   "\xff\xff"
                   "a\n\xff"
                   "b\n",
                   "0 words processed (3 units)\r 2 words processed (4 units allocated)\n", 4,
                   bytes({0xff, 0, 0, 0, 0xff, 0, 3, 0, 0x61, 0x30, 0, 0, 0x62, 0x30, 0, 0})});
  // The explicit length of 10 is needed because a string built from the bare literal would stop at
  // the byte 0. Only "ca" is stored from the first line; "tx" is dropped and reading goes on with
  // "dog".
  cases.push_back(
      {"byte 0 inside a line", std::string("ca\0tx\ndog\n", 10),
       "0 words processed (2 units)\r 2 words processed (5 units allocated)\n", 5,
       bytes({0x63, 0, 2, 0, 0x61, 0x30, 0, 0, 0x64, 0, 0, 0, 0x6f, 0, 0, 0, 0x67, 0x30, 0, 0})});
  // "cd" has no line feed but is still a word, while "ef" and "gh" lie behind the end byte and are
  // not read. The split literal keeps e and f out of the \x1a escape.
  cases.push_back(
      {"0x1A ends the list",
       "ab\ncd\x1a"
       "ef\ngh\n",
       "0 words processed (2 units)\r 2 words processed (4 units allocated)\n", 4,
       record('a', 0, 2) + record('b', 0x30, 0) + record('c', 0, 0) + record('d', 0x30, 0)});

  // a..z repeated: a line of 100 letters is a word of 77, then one of 23
  // that starts with z; a line of exactly 77 letters is a word and then an
  // empty piece.
  std::string letters;
  for (int i = 0; i < 100; ++i) letters.push_back(static_cast<char>('a' + i % 26));
  {
    std::string trie;
    // Only record 0 has a sibling, the first letter of the second word, which sits at record 77
    // right after the 77 records of the first. Index 76 carries the word-end flags.
    for (int i = 0; i < 77; ++i) trie += record(letters[i], i == 76 ? 0x30 : 0, i == 0 ? 77 : 0);
    for (int i = 77; i < 100; ++i) trie += record(letters[i], i == 99 ? 0x30 : 0, 0);
    // The reader cuts the line after 77 bytes, so one line counts as two words: 77 + 23 = 100
    // units.
    cases.push_back({"100-letter line", letters + "\n",
                     "0 words processed (77 units)\r 2 words processed (100 units allocated)\n",
                     100, trie});
  }
  {
    std::string trie;
    for (int i = 0; i < 77; ++i) trie += record(letters[i], i == 76 ? 0x30 : 0, i == 0 ? 77 : 0);
    trie += record('o', 0, 0) + record('k', 0x30, 0);
    // The first piece is full before the line feed is reached, so the line feed arrives as a piece
    // of its own. It counts as a word but makes no unit: 3 words, 77 + 2 = 79 units.
    cases.push_back({"exactly 77 letters", letters.substr(0, 77) + "\nok\n",
                     "0 words processed (77 units)\r 3 words processed (79 units allocated)\n", 79,
                     trie});
  }
  {
    // 197 distinct bytes at the root, each with a q below it, listed twice:
    // the second round finds every unit, the 81st and later included.
    std::string list, progress, trie;
    std::vector<int> root;
    // The range holds 223 bytes; without the 26 capitals, which would be lower-cased into a to z
    // and repeat them, 197 remain. Starting at 0x21 also keeps the line feed and the end-of-text
    // byte out.
    for (int c = 0x21; c <= 0xFF; ++c) {
      if (c < 'A' || c > 'Z') root.push_back(c);
    }
    const long n = static_cast<long>(root.size());
    for (int round = 0; round < 2; ++round) {
      for (int c : root) list += std::string(1, static_cast<char>(c)) + "q\n";
    }
    // A line is due every 16 words and shows the units after word i. Word 16 gives 2 * 17 = 34;
    // from the second round on, the count stays at 2 * 197 = 394.
    for (long i = 0; i < 2 * n; i += 16) {
      progress += std::to_string(i) + " words processed (" +
                  std::to_string(2 * std::min(i + 1, n)) + " units)\r";
    }
    progress += ' ';
    progress += std::to_string(2 * n) + " words processed (" + std::to_string(2 * n) +
                " units allocated)\n";
    // Root byte i lies at record 2i with its q at 2i + 1, so its next sibling is at 2i + 2. The
    // last one has no sibling and keeps link 0.
    for (long i = 0; i < n; ++i) {
      trie += record(root[static_cast<std::size_t>(i)], 0,
                     i + 1 < n ? static_cast<std::uint32_t>(2 * i + 2) : 0);
      trie += record('q', 0x30, 0);
    }
    cases.push_back({"197 distinct bytes at the root", list, progress, 2 * n, trie});
  }
  return cases;
}

// The trie is checked twice: against the exact bytes, and by walking it and comparing the words
// found with those worked out from the list. The second check also catches a mistake in the
// expected bytes written by hand.
TEST(Compile, SmallListsGiveTheDocumentedRecordsAndOutput) {
  for (const ListCase& c : list_cases()) {
    // A new directory for each case keeps an earlier trie file from bringing up the overwrite
    // question.
    TempDir dir;
    write_file(dir.file("d.DIC"), c.list);
    RunResult r = run_program(TRIEMILL_BINARY, {"d"}, {.cwd = dir.path()});
    EXPECT_EQ(r.exit_code, 0) << c.name;
    EXPECT_EQ(after_banner(r.out),
              "Creating trie structure...\n" + c.build_output + sort_and_fixup_output(c.units))
        << c.name;
    const std::string trie = read_file(dir.file("d.TRI"));
    EXPECT_EQ(trie, c.trie) << c.name;
    bool ok = false;
    EXPECT_EQ(trie_words(trie, &ok), words_by_reading_rules(c.list)) << c.name;
    EXPECT_TRUE(ok) << c.name;
    EXPECT_FALSE(file_exists(dir.file("d.TR$"))) << c.name;
    EXPECT_EQ(r.err, "") << c.name;
  }
}

TEST(Compile, UsageWithoutArguments) {
  TempDir dir;
  RunResult r = run_program(TRIEMILL_BINARY, {}, {.cwd = dir.path()});
  EXPECT_EQ(r.exit_code, 1);
  // The usage line names the program by the path it was started with, which is why the expected
  // text is built from TRIEMILL_BINARY.
  EXPECT_EQ(after_banner(r.out),
            std::string("\nUSAGE: ") + TRIEMILL_BINARY + " <dictionary base name> [-o]\n");
}

// The answer to the overwrite question is one byte of standard input: y
// or Y goes on, anything else, and no input at all, stops the run before
// any file is touched.
TEST(Compile, OverwriteQuestion) {
  const std::string question = "File 'd.TRI' exists. Overwrite (y/n)?\n\n";
  struct Case {
    const char* name;
    // An absent value and an empty string are separate cases here; both have to count as a
    // refusal.
    std::optional<std::string> input;
    bool accepted;
  };
  const Case cases[] = {
      {"y", "y", true},
      {"Y", "Y", true},
      {"y and more", "yes\n", true},
      {"n", "n", false},
      {"N", "N", false},
      {"another key", "x", false},
      {"Enter", "\n", false},
      {"Ctrl-C", "\x03", false},
      {"empty input", "", false},
      {"no input", std::nullopt, false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_file(dir.file("d.DIC"), "ab\n");
    write_file(dir.file("d.TRI"), "old trie");
    RunResult r = run_program(TRIEMILL_BINARY, {"d", "-o"}, {.cwd = dir.path(), .input = c.input});
    if (c.accepted) {
      EXPECT_EQ(r.exit_code, 0) << c.name;
      // 27 is the length of "Creating trie structure...\n", so the comparison ends where the work
      // begins; the rest of the output is covered by other tests.
      EXPECT_EQ(after_banner(r.out).substr(0, question.size() + 27),
                question + "Creating trie structure...\n")
          << c.name;
      EXPECT_EQ(read_file(dir.file("d.TRI")), bytes({0x61, 0, 0, 0, 0x62, 0x30, 0, 0})) << c.name;
    } else {
      EXPECT_EQ(r.exit_code, 1) << c.name;
      EXPECT_EQ(after_banner(r.out), question + "Aborting.\n") << c.name;
      // The old contents must survive a refusal byte for byte, which shows that the file was not
      // opened for writing before the answer.
      EXPECT_EQ(read_file(dir.file("d.TRI")), "old trie") << c.name;
    }
    EXPECT_FALSE(file_exists(dir.file("d.TR$"))) << c.name;
  }
}

// Stops before any trie work, and what each leaves on disk.
TEST(Compile, FilesThatCannotBeOpenedOrCreated) {
  // The cases follow the order in which the files are opened: the list, then the trie file, then
  // the unit file.
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing. They return void
    // since ASSERT_EQ needs that; a failed one leaves only the lambda, and the test body goes on.
    void (*setup)(const TempDir&);
    std::optional<std::string> input;
    std::string output;
  };
  const Case cases[] = {
      {"missing list", [](const TempDir&) {}, std::nullopt, "ERROR: Cannot open file 'd.DIC'.\n"},
      {"list is a directory",
       [](const TempDir& d) { ASSERT_EQ(mkdir(d.file("d.DIC").c_str(), 0755), 0); }, std::nullopt,
       "ERROR: Cannot open file 'd.DIC'.\n"},
      {"trie file is a directory",
       [](const TempDir& d) {
         write_file(d.file("d.DIC"), "ab\n");
         // A directory of that name counts as an existing file, so the question comes first and
         // the case has to supply a y to get as far as the error.
         ASSERT_EQ(mkdir(d.file("d.TRI").c_str(), 0755), 0);
       },
       "y", "File 'd.TRI' exists. Overwrite (y/n)?\n\nERROR: Cannot create d.TRI.\n"},
      {"trie file in a missing directory",
       [](const TempDir& d) {
         write_file(d.file("d.DIC"), "ab\n");
         // The link's target does not exist, so no question is asked, and creating the file then
         // fails on the missing directory.
         ASSERT_EQ(symlink("missing/d.TRI", d.file("d.TRI").c_str()), 0);
       },
       std::nullopt, "ERROR: Cannot create d.TRI.\n"},
      {"unit file is a directory",
       [](const TempDir& d) {
         write_file(d.file("d.DIC"), "ab\n");
         ASSERT_EQ(mkdir(d.file("d.TR$").c_str(), 0755), 0);
       },
       std::nullopt, "ERROR: Cannot create d.TR$.\n"},
      {"unit file is a symbolic link",
       [](const TempDir& d) {
         write_file(d.file("d.DIC"), "ab\n");
         ASSERT_EQ(mkdir(d.file("elsewhere").c_str(), 0755), 0);
         write_file(d.file("elsewhere/precious"), "keep me");
         // The target is a real, writable file, so following the link would succeed and destroy
         // its contents; the run has to refuse the link itself.
         ASSERT_EQ(symlink("elsewhere/precious", d.file("d.TR$").c_str()), 0);
       },
       std::nullopt, "ERROR: Cannot create d.TR$.\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    c.setup(dir);
    RunResult r = run_program(TRIEMILL_BINARY, {"d"}, {.cwd = dir.path(), .input = c.input});
    EXPECT_EQ(r.exit_code, 1) << c.name;
    EXPECT_EQ(after_banner(r.out), c.output) << c.name;
    // No trie file is made, not even an empty one when the unit file
    // cannot be created, and no new one is left half-way.
    struct stat st;
    // lstat does not follow links, so the directory or symbolic link put there by the setup is
    // seen as such. Only a regular file at this name would be one the run had made.
    if (lstat(dir.file("d.TRI").c_str(), &st) == 0) {
      EXPECT_FALSE(S_ISREG(st.st_mode)) << c.name << ": a trie file was made";
    }
    EXPECT_FALSE(file_exists(dir.file("d.TRI$"))) << c.name;
    // A unit file is never made; what stood there before stays, and the
    // file behind a symbolic link is not truncated.
    if (lstat(dir.file("d.TR$").c_str(), &st) == 0) {
      EXPECT_FALSE(S_ISREG(st.st_mode)) << c.name << ": a unit file was made";
    }
    // Only the symbolic link case creates this file; the others skip the check.
    if (file_exists(dir.file("elsewhere/precious"))) {
      EXPECT_EQ(read_file(dir.file("elsewhere/precious")), "keep me") << c.name;
    }
  }
}

// Stops inside the passes leave the unit file with what the passes had
// produced, and no trie file.
TEST(Compile, EmptyDictionaryStopsAfterTheCount) {
  struct Case {
    const char* name;
    std::string list;
    std::string output;
  };
  const Case cases[] = {
      {"empty file", "", " 0 words processed (0 units allocated)\n"},
      {"one-letter lines", "a\nI\n\n\r\nx",
       "0 words processed (0 units)\r 5 words processed (0 units allocated)\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_file(dir.file("d.DIC"), c.list);
    RunResult r = run_program(TRIEMILL_BINARY, {"d", "-o"}, {.cwd = dir.path()});
    EXPECT_EQ(r.exit_code, 1) << c.name;
    EXPECT_EQ(after_banner(r.out),
              "Creating trie structure...\n" + c.output + "ERROR: dictionary is empty.\n")
        << c.name;
    EXPECT_FALSE(file_exists(dir.file("d.TRI"))) << c.name;
    EXPECT_FALSE(file_exists(dir.file("d.TRI$"))) << c.name;
    // The unit file was created before the list was read and stays behind, empty because no unit
    // was made.
    EXPECT_EQ(read_file(dir.file("d.TR$")), "") << c.name;
  }
}

TEST(Compile, ReadErrorOnTheListStopsTheRun) {
  TempDir dir;
  // Opens for reading, but reading at offset 0 fails with EIO.
  ASSERT_EQ(symlink("/proc/self/mem", dir.file("d.DIC").c_str()), 0);
  RunResult r = run_program(TRIEMILL_BINARY, {"d"}, {.cwd = dir.path()});
  EXPECT_EQ(r.exit_code, 1);
  // The line feed before ERROR ends whatever progress line may stand there; none was printed here,
  // so an empty line appears.
  EXPECT_EQ(after_banner(r.out), "Creating trie structure...\n\nERROR: Cannot read d.DIC.\n");
  EXPECT_FALSE(file_exists(dir.file("d.TRI")));
  // The unit file is already open when the first read fails, so it is left on disk, unlike the
  // trie file.
  EXPECT_TRUE(file_exists(dir.file("d.TR$")));
}

TEST(Compile, WriteThatFailsPartWay) {
  TempDir dir;
  write_file(dir.file("d.DIC"), "cat\ncar\ncot\n");
  write_file(dir.file("d.TRI"), "old trie");
  // The 24 bytes of the new trie file do not fit; the unit file's 108
  // neither. The old trie file stays as it was.
  RunResult r =
      run_program(TRIEMILL_BINARY, {"--yes", "d"}, {.cwd = dir.path(), .file_size_limit = 10});
  EXPECT_EQ(r.exit_code, 1);
  // With --yes the question is still printed but no answer is read. The output stops within the
  // link pass, without the blanks and "Done." of a finished run, and a failure of one file does
  // not hide that of the other.
  EXPECT_EQ(after_banner(r.out),
            "File 'd.TRI' exists. Overwrite (y/n)?\n\n"
            "Creating trie structure...\n"
            "0 words processed (3 units)\r 3 words processed (6 units allocated)\n"
            "Sorting trie...\n0 of 6 sorted\r 6 units left after compression and sort.\n"
            "Updating links...\n0 of 6\r"
            "\nERROR: Cannot write d.TRI.\n"
            "ERROR: Cannot write d.TR$.\n");
  EXPECT_EQ(r.out.find("Done."), std::string::npos);
  // Standard error repeats both messages first and only then gives the system's reason for each
  // file.
  EXPECT_EQ(r.err,
            "triemill: ERROR: Cannot write d.TRI.\ntriemill: ERROR: Cannot write d.TR$.\n"
            "triemill: d.TRI: File too large\ntriemill: d.TR$: File too large\n");
  EXPECT_EQ(read_file(dir.file("d.TRI")), "old trie");
  EXPECT_FALSE(file_exists(dir.file("d.TRI$")));
  // The unit file keeps the part that fitted under the limit of 10 bytes.
  EXPECT_EQ(read_file(dir.file("d.TR$")).size(), 10u);
}

// A list of distinct words whose trie needs exactly `units` units: words
// of up to 60 bytes, each with a two-byte prefix of its own. With
// `one_more_word`, a last word needs one unit more.
struct GeneratedList {
  std::vector<std::string> words;
  // Runs parallel to `words`, but has no entry for the extra word, so its size is the number of
  // words that fit.
  std::vector<long> units_after;  // unit count after each word that fits
  std::string text() const {
    std::string t;
    for (const std::string& w : words) t += w + "\n";
    return t;
  }
};

GeneratedList list_needing(long units, bool one_more_word) {
  std::vector<char> letters;
  // Capitals are left out because lower-casing would make two prefixes equal and the unit count
  // wrong. 197 letters remain.
  for (int c = 0x21; c <= 0xFF; ++c) {
    if (c < 'A' || c > 'Z') letters.push_back(static_cast<char>(c));
  }
  GeneratedList g;
  long made = 0;
  std::size_t x = 0, y = 0;
  for (; made < units; ++x) {
    for (y = 0; y < letters.size() && made < units; ++y) {
      // The unit for the first byte is shared by all words with the same x, so only the first of
      // them pays for it.
      const long new_first = y == 0 ? 1 : 0;
      // A word of length L costs L - 1 units, plus one for a new first byte; solved for L, this
      // gives the longest word that still fits. The first word costs 60 units and the next ones
      // 59. For 520,001 units, 8,812 words leave 48 units, so the last word has 49 bytes.
      const long length = std::min<long>(60, units - made - new_first + 1);
      // A single unit left over at a new first byte would ask for a one-byte word, which is not
      // stored; the requested count must avoid that.
      EXPECT_GE(length, 2);
      std::string w = {letters[x], letters[y]};
      // The filler depends only on the position, starting with c at index 2. Words of equal length
      // thus share their tails, while the two-byte prefix keeps them distinct.
      while (static_cast<long>(w.size()) < length)
        w.push_back(static_cast<char>('a' + w.size() % 26));
      g.words.push_back(w);
      made += new_first + length - 1;
      g.units_after.push_back(made);
    }
  }
  EXPECT_EQ(made, units);
  if (one_more_word) {
    // The last first byte used, with a second byte not yet below it.
    EXPECT_LT(y, letters.size());
    // The outer loop has already moved x on, so x - 1 is the last first byte used. Second bytes
    // were used only up to index y - 1, so the last letter is new below it and costs exactly one
    // unit.
    g.words.push_back({letters[x - 1], letters.back()});
  }
  return g;
}

std::string build_progress(const std::vector<long>& units_after, std::size_t words) {
  std::string s;
  // The line for word i is printed once that word is in the trie, so it shows units_after[i].
  // `words` must not exceed the size of that vector; 8,813 words give 551 lines, the last for word
  // 8,800.
  for (std::size_t i = 0; i < words; i += 16) {
    s += std::to_string(i) + " words processed (" + std::to_string(units_after[i]) + " units)\r";
  }
  return s;
}

// The default limit is reached and --large changes nothing.
TEST(Compile, At520001UnitsTheDictionaryIsComplete) {
  const GeneratedList g = list_needing(520001, false);
  // Every word of the list fits here, so the size of units_after equals the number of words.
  const std::size_t words = g.units_after.size();
  for (const bool large : {false, true}) {
    TempDir dir;
    write_file(dir.file("d.DIC"), g.text());
    std::vector<std::string> args = {"d"};
    if (large) args.insert(args.begin(), "--large");
    RunResult r = run_program(TRIEMILL_BINARY, args, {.cwd = dir.path()});
    EXPECT_EQ(r.exit_code, 0) << large;
    EXPECT_EQ(r.err, "") << large;
    EXPECT_EQ(after_banner(r.out),
              "Creating trie structure...\n" + build_progress(g.units_after, words) + " " +
                  std::to_string(words) + " words processed (520001 units allocated)\n" +
                  sort_and_fixup_output(520001))
        << large;
    const std::string trie = read_file(dir.file("d.TRI"));
    EXPECT_EQ(trie.size(), 520001u * 4) << large;
    bool ok = false;
    EXPECT_EQ(trie_words(trie, &ok), words_by_reading_rules(g.text())) << large;
    EXPECT_TRUE(ok) << large;
    EXPECT_FALSE(file_exists(dir.file("d.TR$"))) << large;
  }
}

// With --large the 520,002nd unit is made like any other.
TEST(Compile, WithLargeThe520002ndUnitIsMade) {
  const GeneratedList g = list_needing(520001, true);
  for (const char* sw : {"", "-o"}) {
    TempDir dir;
    write_file(dir.file("d.DIC"), g.text());
    std::vector<std::string> args = {"--large", "d"};
    // An empty string stands for no switch and must not be passed, as it would be an argument of
    // its own.
    if (*sw != '\0') args.push_back(sw);
    RunResult r = run_program(TRIEMILL_BINARY, args, {.cwd = dir.path()});
    EXPECT_EQ(r.exit_code, 0) << sw;
    std::string count = " ";
    count += std::to_string(g.words.size());
    count += " words processed (520002 units allocated)\n";
    // Only the total and the final line are looked for, since the compression output with -o is
    // not spelled out here.
    EXPECT_NE(r.out.find(count), std::string::npos) << sw;
    EXPECT_EQ(r.out.substr(r.out.size() - 6), "Done.\n") << sw;
    const std::string trie = read_file(dir.file("d.TRI"));
    // The size is fixed only without -o; compression leaves fewer records than units.
    if (*sw == '\0') {
      EXPECT_EQ(trie.size(), 520002u * 4);
    }
    bool ok = false;
    EXPECT_EQ(trie_words(trie, &ok), words_by_reading_rules(g.text())) << sw;
    EXPECT_TRUE(ok) << sw;
    EXPECT_FALSE(file_exists(dir.file("d.TR$"))) << sw;
  }
}

TEST(Compile, The520002ndUnitIsRefused) {
  const GeneratedList g = list_needing(520001, true);
  TempDir dir;
  write_file(dir.file("d.DIC"), g.text());
  RunResult r = run_program(TRIEMILL_BINARY, {"d", "-o"}, {.cwd = dir.path()});
  // Exit code 2 sets this stop apart from the other errors in these tests, which give 1.
  EXPECT_EQ(r.exit_code, 2);
  // The last word is refused before its progress line.
  EXPECT_EQ(after_banner(r.out), "Creating trie structure...\n" +
                                     build_progress(g.units_after, g.units_after.size()) +
                                     "\nERROR: dictionary is too large.\n");
  // What to do about it, on standard error only.
  EXPECT_EQ(
      r.err,
      "triemill: ERROR: dictionary is too large.\n"
      "triemill: hint: this list needs more trie nodes than the default 520,001; --large with -o "
      "compiles lists whose trie file fits the format (at most 1,048,576 records); run: " +
          std::string(TRIEMILL_BINARY) + " --large d -o\n");
  EXPECT_FALSE(file_exists(dir.file("d.TRI")));
  const std::string units = read_file(dir.file("d.TR$"));
  // 520,001 units of 18 bytes each. An ASSERT, because the substr below would throw on a file that
  // is too short.
  ASSERT_EQ(units.size(), 9360018u);
  // The last unit made: the last byte of the last word that fitted, a word
  // end without links, not written to the trie file, its hash empty.
  const std::string& last_word = g.words[g.words.size() - 2];
  EXPECT_EQ(units.substr(520000 * 18),
            bytes({static_cast<unsigned char>(last_word.back()), 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0xff,
                   0xff, 0xff, 0xff, 0, 0, 0, 0}));
}

// Base names are used whole, however long, in the messages too.
TEST(Compile, VeryLongBaseName) {
  TempDir dir;
  // The 300 characters are spread over two directories and a file name, which keeps each path
  // component below the usual limit of 255 bytes.
  const std::string d1(99, 'a'), d2(99, 'b');
  const std::string base = d1 + "/" + d2 + "/" + std::string(100, 'c');
  ASSERT_EQ(base.size(), 300u);
  ASSERT_EQ(mkdir(dir.file(d1).c_str(), 0755), 0);
  ASSERT_EQ(mkdir(dir.file(d1 + "/" + d2).c_str(), 0755), 0);

  // The directories exist but the list does not yet, so this run reaches the message with the full
  // name.
  RunResult missing = run_program(TRIEMILL_BINARY, {base}, {.cwd = dir.path()});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(after_banner(missing.out), "ERROR: Cannot open file '" + base + ".DIC'.\n");

  write_file(dir.file(base + ".DIC"), "cat\ncar\ncot\n");
  RunResult r = run_program(TRIEMILL_BINARY, {base}, {.cwd = dir.path()});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(read_file(dir.file(base + ".TRI")).size(), 24u);
  EXPECT_FALSE(file_exists(dir.file(base + ".TR$")));

  // This run relies on the trie file left by the one before, which brings up the question with the
  // long name in it.
  RunResult again = run_program(TRIEMILL_BINARY, {base}, {.cwd = dir.path(), .input = "n"});
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_EQ(after_banner(again.out),
            "File '" + base + ".TRI' exists. Overwrite (y/n)?\n\nAborting.\n");
}

}  // namespace
}  // namespace triemill::testing

namespace triemill::testing {
namespace {

TEST(Compile, OutputThatCannotBeWrittenIsNoCleanRun) {
  TempDir dir;
  write_file(dir.file("d.DIC"), "bat\ncat\n");
  // Writes to /dev/full fail for lack of space. The exec replaces the shell with the compiler, so
  // the exit code checked below is the compiler's own.
  const RunResult r =
      run_program("/bin/sh", {"-c", std::string("exec '") + TRIEMILL_BINARY + "' d -o >/dev/full"},
                  {.cwd = dir.path()});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "triemill: cannot write to standard output\n");
  // The files are finished all the same.
  EXPECT_EQ(read_file(dir.file("d.TRI")).size(), 20u);
  EXPECT_FALSE(file_exists(dir.file("d.TR$")));
}

}  // namespace
}  // namespace triemill::testing
