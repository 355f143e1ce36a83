// The user word list end to end: the question, where the user's words land
// in the main list, the trie compiled from it, and that a failed
// integration leaves both lists exactly as they were.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "banner.h"
#include "process_runner.h"
#include "test_files.h"
#include "trie_walker.h"

namespace triemill::testing {
namespace {

const std::string kQuestion =
    "User dictionary found.\nIntegrate it in the main dictionary (y/n)?\n\n";

// `count` lines "<prefix>NNNN\r\n", seven bytes each for a one-letter prefix.
std::string numbered_lines(char prefix, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) {
    std::string n = std::to_string(i);
    s += prefix + std::string(4 - n.size(), '0') + n + "\r\n";
  }
  return s;
}

// The words a compilation stores from `text`: the lines before the first
// 0x1A, carriage returns dropped, a line of 77 or more characters cut into
// pieces of 77, every piece of two or more bytes, lower-cased.
std::set<std::string> words_of(const std::string& text) {
  std::set<std::string> words;
  std::string line;
  for (char c : text.substr(0, text.find('\x1A')) + "\n") {
    if (c == '\r') continue;
    if (c != '\n') {
      line.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
      if (line.size() < 77) continue;
    }
    if (line.size() >= 2) words.insert(line);
    line.clear();
  }
  return words;
}

// ---------------------------------------------------------------------------
// Accepted: the user's words go where the next compilation reads them.

struct AcceptCase {
  const char* name;
  std::optional<std::string> main_list;  // none: no d.DIC at the start
  std::string user_list;
  std::string main_after;  // d.DIC after the integration
  std::string key = "y";
};
void PrintTo(const AcceptCase& c, std::ostream* os) { *os << c.name; }

class Accepted : public ::testing::TestWithParam<AcceptCase> {};

TEST_P(Accepted, AppendsDeletesAndCompiles) {
  const AcceptCase& c = GetParam();
  TempDir dir;
  if (c.main_list) write_file(dir.file("d.DIC"), *c.main_list);
  write_file(dir.file("d.USR"), c.user_list);

  RunResult r = run_program(TRIEMILL_BINARY, {"d"}, {.cwd = dir.path(), .input = c.key});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  const std::string out = after_banner(r.out);
  EXPECT_EQ(out.substr(0, kQuestion.size() + 27), kQuestion + "Creating trie structure...\n");
  EXPECT_TRUE(out.ends_with("Done.\n")) << out;
  EXPECT_FALSE(file_exists(dir.file("d.USR")));
  EXPECT_EQ(read_file(dir.file("d.DIC")), c.main_after);
  bool ok = false;
  EXPECT_EQ(trie_words(read_file(dir.file("d.TRI")), &ok), words_of(c.main_after));
  EXPECT_TRUE(ok);
}

const std::string kLongLine(100, 'q');

INSTANTIATE_TEST_SUITE_P(
    UserDictionary, Accepted,
    ::testing::Values(
        AcceptCase{"Appended", "bat\r\ncat\r\n", "dog\nEmu\r\n", "bat\r\ncat\r\ndog\r\nEmu\r\n",
                   "Y"},
        AcceptCase{"NoMainListIsCreated", std::nullopt, "dog\nemu\n", "dog\r\nemu\r\n"},
        AcceptCase{"EmptyUserList", "bat\r\ncat\r\n", "", "bat\r\ncat\r\n"},
        AcceptCase{"EndMarkEndsUserList", "bat\r\n",
                   "dog\n\x1A"
                   "emu\n",
                   "bat\r\ndog\r\n"},
        AcceptCase{"UserCarriageReturnsDropped", "bat\r\n", "d\rog\r\r\nemu", "bat\r\ndog\r\nemu"},
        AcceptCase{"LongUserLineStaysOneLine", "bat\r\n", kLongLine + "\n",
                   "bat\r\n" + kLongLine + "\r\n"},
        AcceptCase{"EmptyMainList", "", "dog\n", "dog\r\n"},
        AcceptCase{"MainWithoutFinalLineEnd", "bat\r\ncat", "dog\n", "bat\r\ncat\r\ndog\r\n"},
        AcceptCase{"MainEndsInCarriageReturnOnly", "bat\r", "dog\n", "bat\r\r\ndog\r\n"},
        AcceptCase{"MainEndsInLineFeedThenCarriageReturn", "bat\n\r", "dog\n", "bat\n\rdog\r\n"},
        AcceptCase{"MainOfCarriageReturnsOnly", "\r\r", "dog\n", "\r\rdog\r\n"},
        AcceptCase{"EndMarkAtMainEnd", "bat\r\n\x1A", "dog\n", "bat\r\ndog\r\n"},
        AcceptCase{"EndMarkWithTextBehind",
                   "bat\r\n\x1A"
                   "old\r\nzzz",
                   "dog\n", "bat\r\ndog\r\n"},
        AcceptCase{"EndMarkRightAfterLastWord",
                   "bat\x1A"
                   "old\r\n",
                   "dog\n", "bat\r\ndog\r\n"},
        AcceptCase{"EndMarkAfterCarriageReturn", "bat\r\x1A", "dog\n", "bat\r\r\ndog\r\n"},
        AcceptCase{"TextOnlyBehindEndMark",
                   "\x1A"
                   "old\r\n",
                   "dog\n", "dog\r\n"},
        AcceptCase{"TwoEndMarks",
                   "bat\r\n\x1A"
                   "old\x1A"
                   "new\r\n",
                   "dog\n", "bat\r\ndog\r\n"},
        AcceptCase{"EmptyUserListLeavesEndMark",
                   "bat\x1A"
                   "old",
                   "",
                   "bat\x1A"
                   "old"},
        AcceptCase{"UserWordsLongerThanTail", "bat\r\n\x1Az", "dog\nemu\nfox\n",
                   "bat\r\ndog\r\nemu\r\nfox\r\n"}),
    [](const ::testing::TestParamInfo<AcceptCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Declined: the run stops at the user list, before the trie file.

struct DeclineCase {
  const char* name;
  std::string input;
};
void PrintTo(const DeclineCase& c, std::ostream* os) { *os << c.name; }

class Declined : public ::testing::TestWithParam<DeclineCase> {};

TEST_P(Declined, StopsWithNothingTouched) {
  TempDir dir;
  write_file(dir.file("d.DIC"), "bat\r\ncat\r\n");
  write_file(dir.file("d.USR"), "dog\n");
  write_file(dir.file("d.TRI"), "OLD!");
  RunResult r =
      run_program(TRIEMILL_BINARY, {"d", "-o"}, {.cwd = dir.path(), .input = GetParam().input});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(after_banner(r.out), kQuestion + "ERROR: Cannot open file 'd.USR'.\n");
  EXPECT_EQ(read_file(dir.file("d.DIC")), "bat\r\ncat\r\n");
  EXPECT_EQ(read_file(dir.file("d.USR")), "dog\n");
  EXPECT_EQ(read_file(dir.file("d.TRI")), "OLD!");
  EXPECT_FALSE(file_exists(dir.file("d.TR$")));
}

INSTANTIATE_TEST_SUITE_P(UserDictionary, Declined,
                         ::testing::Values(DeclineCase{"KeyN", "n"}, DeclineCase{"KeyUpperN", "N"},
                                           DeclineCase{"Enter", "\n"}, DeclineCase{"CtrlC", "\x03"},
                                           DeclineCase{"OtherKeyBeforeY", "xy"},
                                           DeclineCase{"EndOfInput", ""}),
                         [](const ::testing::TestParamInfo<DeclineCase>& info) {
                           return std::string(info.param.name);
                         });

// The key typed on a terminal: y integrates, everything else declines, and
// the terminal is left as it was.
TEST(UserDictionary, KeyOnTerminal) {
  struct Case {
    char key;
    bool accepted;
  };
  for (const Case& c : {Case{'y', true}, Case{'Y', true}, Case{'n', false}, Case{'\r', false},
                        Case{'\x03', false}, Case{'\x1b', false}}) {
    SCOPED_TRACE(static_cast<int>(c.key));
    TempDir dir;
    write_file(dir.file("d.DIC"), "bat\r\n");
    write_file(dir.file("d.USR"), "dog\n");
    TerminalRun t = run_on_terminal(TRIEMILL_BINARY, {"d"}, dir.path(), std::string(1, c.key));
    EXPECT_EQ(t.questions, 1);
    EXPECT_TRUE(t.terminal_restored);
    EXPECT_NE(t.result.out.find(
                  "User dictionary found.\r\nIntegrate it in the main dictionary (y/n)?\r\n\r\n"),
              std::string::npos)
        << t.result.out;
    if (c.accepted) {
      EXPECT_EQ(t.result.exit_code, 0) << t.result.out;
      EXPECT_TRUE(t.result.out.ends_with("Done.\r\n")) << t.result.out;
      EXPECT_FALSE(file_exists(dir.file("d.USR")));
      EXPECT_EQ(read_file(dir.file("d.DIC")), "bat\r\ndog\r\n");
      EXPECT_TRUE(trie_contains(read_file(dir.file("d.TRI")), "dog"));
    } else {
      EXPECT_EQ(t.result.exit_code, 1);
      // On the terminal the hint from standard error follows the message.
      EXPECT_TRUE(t.result.out.ends_with(
          "\r\n\r\nERROR: Cannot open file 'd.USR'.\r\ntriemill: the user list d.USR was not "
          "integrated into d.DIC: answer y (or give --yes) to integrate it, or move d.USR away "
          "to compile without it\r\n"))
          << t.result.out;
      EXPECT_EQ(read_file(dir.file("d.USR")), "dog\n");
      EXPECT_EQ(read_file(dir.file("d.DIC")), "bat\r\n");
      EXPECT_FALSE(file_exists(dir.file("d.TRI")));
    }
  }
}

// ---------------------------------------------------------------------------
// All or nothing: a failed integration leaves the main list byte for byte
// as it was and keeps the user list, and the next run integrates it once.

enum class Obstacle {
  kReadOnlyMain,       // d.DIC mode 0444
  kSizeLimit,          // RLIMIT_FSIZE set by the test runner
  kShellSizeLimit,     // `ulimit -f` in a shell, SIGXFSZ left at its default
  kUndeletableUser,    // the directory is not writable
  kStickyDirectory,    // others may create files but not delete d.USR
  kUserListDirectory,  // d.USR is a directory: it opens but cannot be read
  kMainListDirectory,  // d.DIC is a directory
};

struct FailureCase {
  const char* name;
  Obstacle obstacle;
  std::optional<std::string> main_list;
  std::string user_list;
  std::string message;     // printed after the question
  std::string main_retry;  // d.DIC after a second run without the obstacle ("" = no retry)
  long size_limit = 0;
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class FailedIntegration : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailedIntegration, KeepsBothListsAsTheyWere) {
  const FailureCase& c = GetParam();
  const bool root = geteuid() == 0;
  if (c.obstacle == Obstacle::kStickyDirectory && !root) {
    GTEST_SKIP() << "needs a user list owned by someone else: run as root";
  }
  const bool restricted = c.obstacle == Obstacle::kReadOnlyMain ||
                          c.obstacle == Obstacle::kUndeletableUser ||
                          c.obstacle == Obstacle::kStickyDirectory;
  TempDir dir;
  if (c.obstacle == Obstacle::kUserListDirectory) {
    ASSERT_EQ(mkdir(dir.file("d.USR").c_str(), 0755), 0);
  } else {
    write_file(dir.file("d.USR"), c.user_list);
  }
  if (c.obstacle == Obstacle::kMainListDirectory) {
    ASSERT_EQ(mkdir(dir.file("d.DIC").c_str(), 0755), 0);
  } else if (c.main_list) {
    write_file(dir.file("d.DIC"), *c.main_list);
  }

  std::string program = TRIEMILL_BINARY;
  std::vector<std::string> args = {"d"};
  RunOptions options{.cwd = dir.path(), .input = "y"};
  if (restricted && root) {
    options.run_as = "nobody";
    program = triemill_for_any_user();
  }
  switch (c.obstacle) {
    case Obstacle::kReadOnlyMain:
      ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
      ASSERT_EQ(chmod(dir.file("d.DIC").c_str(), 0444), 0);
      break;
    case Obstacle::kUndeletableUser:
      ASSERT_EQ(chmod(dir.file("d.DIC").c_str(), 0666), 0);
      ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
      break;
    case Obstacle::kStickyDirectory:
      ASSERT_EQ(chmod(dir.path().c_str(), 01777), 0);
      break;
    case Obstacle::kSizeLimit:
      options.file_size_limit = c.size_limit;
      break;
    case Obstacle::kShellSizeLimit:
      // Blocks of 512 or 1024 bytes, depending on the shell.
      args = {"-c", "ulimit -f " + std::to_string(c.size_limit) + " && exec \"$0\" d", program};
      program = "/bin/sh";
      break;
    case Obstacle::kUserListDirectory:
    case Obstacle::kMainListDirectory:
      break;
  }

  RunResult r = run_program(program, args, options);
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_EQ(after_banner(r.out), kQuestion + c.message);
  if (c.obstacle != Obstacle::kMainListDirectory) {
    if (c.main_list) {
      EXPECT_EQ(read_file(dir.file("d.DIC")), *c.main_list);
    } else {
      EXPECT_FALSE(file_exists(dir.file("d.DIC")));
    }
  }
  if (c.obstacle != Obstacle::kUserListDirectory) {
    EXPECT_EQ(read_file(dir.file("d.USR")), c.user_list);
  }
  EXPECT_FALSE(file_exists(dir.file("d.TRI")));
  EXPECT_FALSE(file_exists(dir.file("d.TR$")));
  if (c.main_retry.empty()) return;

  // Without the obstacle the same user list is offered again and lands once.
  ASSERT_EQ(chmod(dir.path().c_str(), root ? 0700 : 0755), 0);
  if (c.main_list) {
    ASSERT_EQ(chmod(dir.file("d.DIC").c_str(), 0644), 0);
  }
  RunResult again = run_program(TRIEMILL_BINARY, {"d"}, {.cwd = dir.path(), .input = "y"});
  EXPECT_EQ(again.exit_code, 0) << again.out;
  EXPECT_EQ(after_banner(again.out).substr(0, kQuestion.size()), kQuestion);
  EXPECT_EQ(read_file(dir.file("d.DIC")), c.main_retry);
  EXPECT_FALSE(file_exists(dir.file("d.USR")));
  EXPECT_EQ(trie_words(read_file(dir.file("d.TRI"))), words_of(c.main_retry));
}

// 1001 bytes: 143 lines of seven bytes.
const std::string kMain = numbered_lines('m', 143);
// 1290 bytes as the user wrote them (LF only), 1505 once in the main list.
const std::string kUser = [] {
  std::string s;
  for (char ch : numbered_lines('u', 215)) {
    if (ch != '\r') s.push_back(ch);
  }
  return s;
}();
const std::string kUserInMain = numbered_lines('u', 215);
// 911 bytes, the end mark at 700: the user text overwrites the whole tail.
const std::string kMainWithTail = numbered_lines('m', 100) + "\x1A" + numbered_lines('t', 30);
// 1101 bytes, larger than the size limit: the tail behind the end mark at
// 700 lies partly beyond it, where no write reaches.
const std::string kMainPastLimit = numbered_lines('m', 100) + "\x1A" + std::string(400, 't');
const std::string kAppendFailed =
    "Cannot append to file 'd.DIC'!\nERROR: Cannot open file 'd.USR'.\n";

INSTANTIATE_TEST_SUITE_P(
    UserDictionary, FailedIntegration,
    ::testing::Values(
        FailureCase{"ReadOnlyMainList", Obstacle::kReadOnlyMain, "bat\r\ncat", "dog\n",
                    kAppendFailed, "bat\r\ncat\r\ndog\r\n"},
        FailureCase{"WriteFailsPartWay", Obstacle::kSizeLimit, kMain, kUser, kAppendFailed,
                    kMain + kUserInMain, 1024},
        FailureCase{"WriteFailsPartWayOverTail", Obstacle::kSizeLimit, kMainWithTail, kUser,
                    kAppendFailed, numbered_lines('m', 100) + kUserInMain, 1024},
        FailureCase{"WriteFailsInMainListPastTheLimit", Obstacle::kSizeLimit, kMainPastLimit, kUser,
                    kAppendFailed, numbered_lines('m', 100) + kUserInMain, 1024},
        FailureCase{"WriteFailsAfterMissingLineEnd", Obstacle::kSizeLimit,
                    "bat\x1A"
                    "old",
                    kUser, kAppendFailed, "bat\r\n" + kUserInMain, 100},
        // Not even the journal can be written.
        FailureCase{"WriteFailsOnCreatedMainList", Obstacle::kSizeLimit, std::nullopt, kUser,
                    "Cannot write file 'd.DI$'!\nERROR: Cannot open file 'd.DIC'.\n", kUserInMain,
                    0},
        FailureCase{
            "WriteFailsOnCreatedMainListAfterTheJournal", Obstacle::kSizeLimit, std::nullopt, kUser,
            "Cannot append to file 'd.DIC'!\nERROR: Cannot open file 'd.DIC'.\n", kUserInMain, 100},
        FailureCase{"ShellFileSizeLimit", Obstacle::kShellSizeLimit, kMain, kUser, kAppendFailed,
                    kMain + kUserInMain, 2},
        // In a directory the user may not write to, the journal cannot be
        // made, so the main list is never touched.
        FailureCase{"UserListCannotBeDeleted", Obstacle::kUndeletableUser,
                    "bat\r\ncat\x1A"
                    "old\r\n",
                    "dog\nemu\n", "Cannot write file 'd.DI$'!\nERROR: Cannot open file 'd.USR'.\n",
                    "bat\r\ncat\r\ndog\r\nemu\r\n"},
        FailureCase{"UserListCannotBeDeletedMainListCreated", Obstacle::kStickyDirectory,
                    std::nullopt, "dog\n",
                    "Cannot delete file 'd.USR'!\nERROR: Cannot open file 'd.DIC'.\n", "dog\r\n"},
        FailureCase{"UserListUnreadable", Obstacle::kUserListDirectory, "bat\r\n", "",
                    "Cannot read file 'd.USR'! It is not a regular file.\nERROR: Cannot open file "
                    "'d.USR'.\n"},
        FailureCase{"MainListIsDirectory", Obstacle::kMainListDirectory, std::nullopt, "dog\n",
                    "Cannot append to file 'd.DIC'!\nERROR: Cannot open file 'd.DIC'.\n"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace triemill::testing
