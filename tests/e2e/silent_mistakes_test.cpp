// Command lines that do something else than the user meant, and limits
// that stop a run: one line on standard error names the mistake and gives
// the command that does what was meant. Standard output, the exit code and
// the files stay as they were without the line; the command given is run
// to see that it does what it says.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "banner.h"
#include "process_runner.h"
#include "test_files.h"

namespace triemill::testing {
namespace {

const std::string kProgram = TRIEMILL_BINARY;

// `text` with every "@" replaced by the program's path, as argv[0] is.
std::string with_program(std::string text) {
  for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at)) {
    text.replace(at, 1, kProgram);
    at += kProgram.size();
  }
  return text;
}

// Runs `command` (a line for the shell, as a hint gives it) in `dir`,
// standard output into out.txt there.
RunResult run_shell(const TempDir& dir, const std::string& command) {
  return run_program("/bin/sh", {"-c", command + " >out.txt"}, {.cwd = dir.path()});
}

// The command a hint ends with: what follows its last ": ".
std::string command_of(const std::string& hint) {
  const std::size_t at = hint.rfind(": ");
  return at == std::string::npos ? "" : hint.substr(at + 2, hint.size() - at - 3);
}

// Every file under `dir` with its content, by path from `dir`.
std::map<std::string, std::string> tree_contents(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) {
      files[std::filesystem::relative(entry.path(), dir).string()] =
          read_file(entry.path().string());
    }
  }
  return files;
}

const std::string kSmall = "bat\ncat\ncafe\n";
// The same in UTF-8 with a letter beyond ASCII.
const std::string kSmallUtf8 = "bat\ncat\ncaf\xc3\xa9\n";

// Options typed after BASE are read by position: the run is the one
// without them, and a warning says how to give them.
TEST(SilentMistakes, OptionsAfterTheBaseAreNamed) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> as_read;  // the same run without the options
    const char* warning;
  };
  const Case cases[] = {
      {{"small", "--encoding=CP850", "-o"},
       {"small"},
       "triemill: warning: '--encoding=CP850' after the base name is not read as an option: "
       "options go before BASE; run: @ --encoding=CP850 small -o\n"},
      {{"--quiet", "small", "-o", "--large", "--yes"},
       {"--quiet", "small", "-o"},
       "triemill: warning: '--large', '--yes' after the base name are not read as options: "
       "options go before BASE; run: @ --quiet --large --yes small -o\n"},
      {{"small", "1", "--no-wait"},
       {"small", "1"},
       "triemill: warning: '--no-wait' after the base name is not read as an option: "
       "options go before BASE; run: @ --no-wait small 1\n"},
  };
  for (const Case& c : cases) {
    TempDir mistaken, meant;
    write_file(mistaken.file("small.DIC"), kSmall);
    write_file(meant.file("small.DIC"), kSmall);
    const RunResult r = run_program(kProgram, c.args, {.cwd = mistaken.path()});
    const RunResult as_read = run_program(kProgram, c.as_read, {.cwd = meant.path()});
    const std::string warning = with_program(c.warning);
    EXPECT_EQ(r.exit_code, 0) << warning;
    EXPECT_EQ(r.out, as_read.out) << warning;
    EXPECT_EQ(as_read.err, "");
    EXPECT_EQ(r.err, warning);
    EXPECT_EQ(directory_contents(mistaken.path()), directory_contents(meant.path())) << warning;
  }
  // The command given reads the options: CP850 has é as 0x82, so the
  // trie differs from the one of the UTF-8 bytes. The list compiled as
  // UTF-8 gets its own warning, which gives the same command.
  TempDir dir;
  write_file(dir.file("small.DIC"), kSmallUtf8);
  const RunResult r =
      run_program(kProgram, {"small", "--encoding=CP850", "-o"}, {.cwd = dir.path()});
  const std::string late = with_program(
      "triemill: warning: '--encoding=CP850' after the base name is not read as an option: "
      "options go before BASE; run: @ --encoding=CP850 small -o\n");
  EXPECT_EQ(
      r.err,
      late + with_program("triemill: warning: small.DIC is UTF-8 (line 3: caf\xc3\xa9), but the "
                          "editor reads a DOS code page, in which its words beyond ASCII are never "
                          "found; --encoding= names the page (CP850 Western Europe, CP852 Central "
                          "Europe, CP866 Cyrillic, CP437 US); run: @ --encoding=CP850 small -o\n"));
  const std::string utf8_trie = read_file(dir.file("small.TRI"));
  ASSERT_EQ(run_program("/bin/rm", {dir.file("small.TRI")}).exit_code, 0);
  const RunResult fixed = run_shell(dir, command_of(late));
  EXPECT_EQ(fixed.exit_code, 0) << fixed.err;
  EXPECT_EQ(fixed.err, "");
  EXPECT_NE(read_file(dir.file("out.txt")).find("Compressing trie...\n"), std::string::npos);
  const std::string cp850_trie = read_file(dir.file("small.TRI"));
  EXPECT_NE(cp850_trie, utf8_trie);
  EXPECT_EQ(utf8_trie.find('\x82'), std::string::npos);
  EXPECT_NE(cp850_trie.find('\x82'), std::string::npos);
}

// A base name that begins with '-' and has no list: the switch or a
// request for help came first.
TEST(SilentMistakes, ABaseNameThatLooksLikeASwitchIsNamed) {
  struct Case {
    std::vector<std::string> args;
    const char* hint;  // after the system's reason
  };
  const Case cases[] = {
      {{"-o", "french"},
       "triemill: hint: '-o' was read as the base name: BASE comes first; run: @ french -o\n"},
      {{"-o", "-1", "french", "x"},
       "triemill: hint: '-o' was read as the base name: BASE comes first; run: @ french -o -1 x\n"},
      // A level is no base name.
      {{"-o", "1"},
       "triemill: hint: '-o' was read as the base name: BASE comes first, as in: @ BASE -o 1\n"},
      {{"-O"},
       "triemill: hint: '-O' was read as the base name: BASE comes first, as in: @ BASE -O\n"},
      {{"-h"}, "triemill: hint: '-h' was read as the base name; for help, run: @ --help\n"},
      {{"-help", "french"},
       "triemill: hint: '-help' was read as the base name; for help, run: @ --help\n"},
      {{"-?"}, "triemill: hint: '-?' was read as the base name; for help, run: @ --help\n"},
      {{"-H"}, "triemill: hint: '-H' was read as the base name; for help, run: @ --help\n"},
      // Given after "--", the name was meant.
      {{"--", "-o", "french"}, ""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_file(dir.file("french.DIC"), kSmall);
    const std::map<std::string, std::string> before = directory_contents(dir.path());
    const RunResult r = run_program(kProgram, c.args, {.cwd = dir.path()});
    const std::string base = c.args[0] == "--" ? c.args[1] : c.args[0];
    EXPECT_EQ(r.exit_code, 1) << base;
    EXPECT_EQ(after_banner(r.out), "ERROR: Cannot open file '" + base + ".DIC'.\n");
    EXPECT_EQ(r.err, "triemill: ERROR: Cannot open file '" + base + ".DIC'.\ntriemill: " + base +
                         ".DIC: No such file or directory\n" + with_program(c.hint))
        << base;
    EXPECT_EQ(directory_contents(dir.path()), before) << base;
  }
  // The command given compiles the list, compressed.
  TempDir dir;
  write_file(dir.file("french.DIC"), kSmall);
  const RunResult r = run_program(kProgram, {"-o", "french"}, {.cwd = dir.path()});
  const RunResult fixed = run_shell(dir, command_of(r.err));
  EXPECT_EQ(fixed.exit_code, 0) << fixed.err;
  EXPECT_NE(read_file(dir.file("out.txt")).find("Compressing trie...\n"), std::string::npos);
  EXPECT_TRUE(file_exists(dir.file("french.TRI")));
}

// With both mistakes each gets its line, the options' first.
TEST(SilentMistakes, BothMistakesAtOnce) {
  TempDir dir;
  write_file(dir.file("french.DIC"), kSmall);
  const RunResult r = run_program(kProgram, {"-o", "french", "--large"}, {.cwd = dir.path()});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(after_banner(r.out), "ERROR: Cannot open file '-o.DIC'.\n");
  EXPECT_EQ(r.err,
            with_program("triemill: warning: '--large' after the base name is not read as an "
                         "option: options go before BASE; run: @ --large -o french\n"
                         "triemill: ERROR: Cannot open file '-o.DIC'.\n"
                         "triemill: -o.DIC: No such file or directory\n"
                         "triemill: hint: '-o' was read as the base name: BASE comes first; "
                         "run: @ --large french -o\n"));
}

// BASE.DIC is missing but a list of the same name in another case is
// there (copied from a system that ignores case): the command with that
// base name, or the rename that makes it BASE.DIC.
TEST(SilentMistakes, AListNamedInAnotherCaseIsNamed) {
  struct Case {
    std::vector<std::string> files;  // lists in the directory
    std::vector<std::string> args;
    const char* hint;          // after the system's reason; "" for none
    bool rename;               // the hint gives a rename, after which args compile
    const char* warning = "";  // before the system's reason
  };
  const Case cases[] = {
      {{"FRENCH.DIC"},
       {"french", "-o"},
       "triemill: hint: FRENCH.DIC differs from french.DIC only in case; run: @ FRENCH -o\n",
       false},
      {{"french.dic"},
       {"french"},
       "triemill: hint: french.dic differs from french.DIC only in case; rename it: "
       "mv french.dic french.DIC\n",
       true},
      {{"French.Dic"},
       {"french", "-o", "1"},
       "triemill: hint: French.Dic differs from french.DIC only in case; rename it: "
       "mv French.Dic french.DIC\n",
       true},
      {{"sub/FRENCH.DIC"},
       {"--quiet", "sub/french", "-o"},
       "triemill: hint: sub/FRENCH.DIC differs from sub/french.DIC only in case; "
       "run: @ --quiet sub/FRENCH -o\n",
       false},
      // A name with .DIC comes first, whatever the order in the directory.
      {{"french.dic", "FRENCH.DIC", "French.DIC"},
       {"french"},
       "triemill: hint: FRENCH.DIC differs from french.DIC only in case; run: @ FRENCH\n",
       false},
      {{"my list.dic"},
       {"my list"},
       "triemill: hint: my list.dic differs from my list.DIC only in case; rename it: "
       "mv 'my list.dic' 'my list.DIC'\n",
       true},
      // Options after BASE are moved in the command given too.
      {{"FRENCH.DIC"},
       {"french", "-o", "--quiet"},
       "triemill: hint: FRENCH.DIC differs from french.DIC only in case; run: @ --quiet FRENCH "
       "-o\n",
       false,
       "triemill: warning: '--quiet' after the base name is not read as an option: options go "
       "before "
       "BASE; run: @ --quiet french -o\n"},
      // Nothing near enough, or no directory to read.
      {{"french.DIC.bak", "frenc.DIC", "FRENCH.TRI"}, {"french"}, "", false},
      {{}, {"nowhere/french"}, "", false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
    for (const std::string& name : c.files) write_file(dir.file(name), kSmall);
    const std::map<std::string, std::string> before = tree_contents(dir.path());
    const RunResult r = run_program(kProgram, c.args, {.cwd = dir.path()});
    const std::string base = c.args[0] == "--quiet" ? c.args[1] : c.args[0];
    const std::string err = with_program(c.warning) + "triemill: ERROR: Cannot open file '" + base +
                            ".DIC'.\ntriemill: " + base + ".DIC: No such file or directory\n" +
                            with_program(c.hint);
    EXPECT_EQ(r.exit_code, 1) << base;
    EXPECT_EQ(after_banner(r.out), "ERROR: Cannot open file '" + base + ".DIC'.\n");
    EXPECT_EQ(r.err, err);
    EXPECT_EQ(tree_contents(dir.path()), before) << base;
    if (*c.hint == '\0') continue;

    // What the hint gives does what was meant.
    const RunResult fixed = run_shell(dir, command_of(with_program(c.hint)));
    EXPECT_EQ(fixed.exit_code, 0) << fixed.err;
    if (c.rename) {
      const RunResult again = run_program(kProgram, c.args, {.cwd = dir.path()});
      EXPECT_EQ(again.exit_code, 0) << again.out;
      EXPECT_EQ(again.err, "");
      EXPECT_EQ(read_file(dir.file(base + ".DIC")), kSmall);
    } else {
      EXPECT_NE(read_file(dir.file("out.txt")).find("Done.\n"), std::string::npos) << base;
    }
  }
}

// 17,576 words: a distinct prefix of three letters, then the same suffix.
// Before sharing they need 18,278 + 17,576 * `suffix_length` units (with
// 40, 721,318: past the default limit; with 70, 1,248,598: more records
// than a trie file holds); shared, the trie is small.
std::string long_suffix_list(int suffix_length) {
  std::string suffix;
  for (int i = 0; i < suffix_length; ++i) suffix.push_back(static_cast<char>('a' + (i * 7) % 26));
  std::string list;
  for (char a = 'a'; a <= 'z'; ++a) {
    for (char b = 'a'; b <= 'z'; ++b) {
      for (char c = 'a'; c <= 'z'; ++c) list += std::string{a, b, c} + suffix + "\n";
    }
  }
  return list;
}

// The arguments as one line for the shell.
std::string joined(const std::vector<std::string>& args) {
  std::string line;
  for (const std::string& arg : args) line += " " + arg;
  return line;
}

// The hints at the limits give the whole command with --large and -o.
TEST(SilentMistakes, TheLimitHintsGiveTheWholeCommand) {
  struct Case {
    int suffix;  // the list's suffix length
    std::vector<std::string> args;
    std::vector<std::string> as_read;  // the same run as the program reads it
    std::string err;                   // "@" for the program
  };
  // Each after the message, repeated as standard output is no terminal.
  const char* const kNodeHint =
      "triemill: ERROR: dictionary is too large.\n"
      "triemill: hint: this list needs more trie nodes than the default 520,001; --large with -o "
      "compiles lists whose trie file fits the format (at most 1,048,576 records); run: ";
  const char* const kRecordHint =
      "triemill: ERROR: dictionary is too large.\n"
      "triemill: hint: without -o every trie node takes a record, and a trie file holds at most "
      "1,048,576; -o shares equal sub-tries, so that large lists fit; run: ";
  const std::string node_hint = kNodeHint, record_hint = kRecordHint;
  const Case cases[] = {
      {40,
       {"--encoding=CP850", "--quiet", "d", "-o"},
       {},
       node_hint + "@ --large --encoding=CP850 --quiet d -o\n"},
      {40, {"--quiet", "d", "1"}, {}, node_hint + "@ --large --quiet d -o 1\n"},
      {40,
       {"--quiet", "d", "-O", "2"},
       {},
       "triemill: warning: '-O' does not switch compression on: compression needs a lower-case o "
       "as the argument's second character (-o)\n" +
           node_hint + "@ --large --quiet d -o 2\n"},
      // --large after BASE was not read: the command given has it once.
      {40,
       {"d", "-o", "--large", "--quiet"},
       {"d", "-o"},
       "triemill: warning: '--large', '--quiet' after the base name are not read as options: "
       "options go before BASE; run: @ --large --quiet d -o\n" +
           node_hint + "@ --large --quiet d -o\n"},
      // The record limit, with --large and without -o.
      {70, {"--large", "--quiet", "d"}, {}, record_hint + "@ --large --quiet d -o\n"},
      {70, {"--large", "--quiet", "d", "2"}, {}, record_hint + "@ --large --quiet d -o 2\n"},
  };
  std::map<int, std::string> lists;
  for (const Case& c : cases) {
    if (lists.count(c.suffix) == 0) lists[c.suffix] = long_suffix_list(c.suffix);
    const std::string& list = lists[c.suffix];
    TempDir mistaken, meant;
    write_file(mistaken.file("d.DIC"), list);
    write_file(meant.file("d.DIC"), list);
    const RunResult r = run_shell(mistaken, "exec " + kProgram + joined(c.args));
    const std::string err = with_program(c.err);
    EXPECT_EQ(r.exit_code, 2) << err;
    EXPECT_EQ(r.err, err);
    const std::string out = read_file(mistaken.file("out.txt"));
    const std::string end = "\nERROR: dictionary is too large.\n";
    EXPECT_EQ(out.substr(out.size() - std::min(out.size(), end.size())), end) << err;
    EXPECT_FALSE(file_exists(mistaken.file("d.TRI"))) << err;
    // The units made: up to the default limit, or all of them.
    const std::size_t units = c.args[0] == "--large" ? 18278 + 17576 * c.suffix : 520001;
    EXPECT_EQ(read_file(mistaken.file("d.TR$")).size(), units * 18) << err;
    if (!c.as_read.empty()) {
      const RunResult as_read = run_shell(meant, "exec " + kProgram + joined(c.as_read));
      EXPECT_EQ(as_read.exit_code, r.exit_code);
      // Standard output (out.txt) and the files as without the mistake.
      EXPECT_EQ(directory_contents(mistaken.path()), directory_contents(meant.path())) << err;
    }

    // The command given compiles the list, without a word on standard error.
    ASSERT_EQ(run_program("/bin/rm", {mistaken.file("d.TR$")}).exit_code, 0);
    const RunResult fixed = run_shell(mistaken, command_of(err));
    EXPECT_EQ(fixed.exit_code, 0) << err << fixed.err;
    EXPECT_EQ(fixed.err, "") << err;
    const std::string fixed_out = read_file(mistaken.file("out.txt"));
    EXPECT_EQ(fixed_out.substr(fixed_out.size() - std::min<std::size_t>(fixed_out.size(), 6)),
              "Done.\n")
        << err;
    EXPECT_FALSE(file_exists(mistaken.file("d.TR$"))) << err;
  }
}

}  // namespace
}  // namespace triemill::testing
