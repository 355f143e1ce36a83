// Nothing is lost when two runs on one base meet or when a run dies: two
// runs started together (one waits for the other, or stops at once with
// --no-wait), and runs killed at every write and deletion of the user
// list's integration (in-process, deterministic) and at seeded random
// moments (SIGKILL on the program), also with the editor adding words to
// the user list after each death; and journals as killed runs leave them,
// of today's format and of the earlier one. In every case the next run ends
// with the user words in the main list exactly once, the user list gone,
// and no journal or lock file left.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/console.h"
#include "common/file_io.h"
#include "driver/arguments.h"
#include "driver/run.h"
#include "faulty_files.h"
#include "process_runner.h"
#include "reading_rules.h"
#include "test_files.h"
#include "trie_walker.h"

namespace triemill::testing {
namespace {

const std::string kMainList = "bat\r\ncat\r\n";
const std::string kWaiting = "triemill: waiting for another run on 'd' to finish\n";
const std::string kQuestion = "Integrate it in the main dictionary (y/n)?\n";

bool contains(const std::string& s, const std::string& part) {
  return s.find(part) != std::string::npos;
}

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// `count` random words of 3 to 12 letters, one a line (LF), from `seed`.
std::string user_words(int count, unsigned seed) {
  std::mt19937 random(seed);
  std::string text;
  for (int w = 0; w < count; ++w) {
    const int length = 3 + static_cast<int>(random() % 10);
    for (int i = 0; i < length; ++i) text.push_back(static_cast<char>('a' + random() % 26));
    text.push_back('\n');
  }
  return text;
}

// The user text as the main list gets it: every line feed after a CR.
std::string in_main_list(const std::string& user) {
  std::string s;
  for (char c : user) {
    if (c == '\n') s.push_back('\r');
    s.push_back(c);
  }
  return s;
}

// After every run that finished: the user words once, nothing of the
// integration left behind.
void expect_integrated_once(const TempDir& dir, const std::string& user) {
  EXPECT_EQ(read_file(dir.file("d.DIC")), kMainList + in_main_list(user));
  for (const char* gone : {"d.USR", "d.DI$", "d.LK$"})
    EXPECT_FALSE(file_exists(dir.file(gone))) << gone;
}

// ---------------------------------------------------------------------------
// Two runs on one base at the same moment.

// One run holds the base and waits at the question; the other is started
// beside it and must wait for it (the line on standard error), then find
// the user list taken in and only the overwrite question left.
TEST(TwoRuns, TheSecondWaitsAndTheUserListLandsOnce) {
  for (int rep = 0; rep < 12; ++rep) {
    SCOPED_TRACE("repetition " + std::to_string(rep));
    TempDir dir;
    const std::string user = user_words(50, static_cast<unsigned>(rep));
    write_file(dir.file("d.DIC"), kMainList);
    write_file(dir.file("d.USR"), user);
    StartedProgram runs[2] = {
        start_program(TRIEMILL_BINARY, {"d"}, {.cwd = dir.path(), .input = ""}),
        start_program(TRIEMILL_BINARY, {"d"}, {.cwd = dir.path(), .input = ""})};
    // Until one of them says it waits (the other is then at the question).
    int waiter = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (waiter < 0 && std::chrono::steady_clock::now() < deadline) {
      for (int k = 0; k < 2 && waiter < 0; ++k) {
        read_for(runs[k], 5);
        if (contains(runs[k].result.err, kWaiting)) waiter = k;
      }
    }
    ASSERT_GE(waiter, 0) << "neither run waited: " << runs[0].result.err << runs[1].result.err;
    const RunResult first = finish_program(runs[1 - waiter], "y");
    const RunResult second = finish_program(runs[waiter], "y");
    EXPECT_EQ(first.exit_code, 0) << first.out;
    EXPECT_EQ(second.exit_code, 0) << second.out;
    EXPECT_TRUE(contains(first.out, kQuestion));
    EXPECT_TRUE(ends_with(first.out, "Done.\n"));
    EXPECT_EQ(first.err, "");
    EXPECT_FALSE(contains(second.out, kQuestion));
    EXPECT_TRUE(contains(second.out, "File 'd.TRI' exists. Overwrite (y/n)?\n"));
    EXPECT_TRUE(ends_with(second.out, "Done.\n"));
    EXPECT_EQ(second.err, kWaiting);
    expect_integrated_once(dir, user);
    EXPECT_FALSE(file_exists(dir.file("d.TR$")));
    EXPECT_TRUE(trie_words(read_file(dir.file("d.TRI"))) ==
                words_by_reading_rules(read_file(dir.file("d.DIC"))));
  }
}

// Both runs get their answers at once and race for the base from the
// start: whichever order they take, every "Done." is true.
TEST(TwoRuns, StartedTogetherNeitherLosesNorDoublesAWord) {
  for (int rep = 0; rep < 30; ++rep) {
    SCOPED_TRACE("repetition " + std::to_string(rep));
    TempDir dir;
    const std::string user = user_words(40, 100u + static_cast<unsigned>(rep));
    write_file(dir.file("d.DIC"), kMainList);
    write_file(dir.file("d.USR"), user);
    StartedProgram a = start_program(TRIEMILL_BINARY, {"d"}, {.cwd = dir.path(), .input = "yy"});
    StartedProgram b = start_program(TRIEMILL_BINARY, {"d"}, {.cwd = dir.path(), .input = "yy"});
    RunResult ra;
    std::thread other([&] { ra = finish_program(a); });
    RunResult rb = finish_program(b);
    other.join();
    for (RunResult* r : {&ra, &rb}) {
      EXPECT_EQ(r->exit_code, 0) << r->out << r->err;
      EXPECT_TRUE(ends_with(r->out, "Done.\n")) << r->out;
      EXPECT_TRUE(r->err.empty() || r->err == kWaiting) << r->err;
    }
    EXPECT_NE(contains(ra.out, kQuestion), contains(rb.out, kQuestion))
        << "the user list was offered twice";
    expect_integrated_once(dir, user);
    EXPECT_FALSE(file_exists(dir.file("d.TR$")));
  }
}

// With --no-wait the second run stops at once, touching nothing, and the
// first goes on as if it were alone.
TEST(TwoRuns, NoWaitStopsAtOnceWithoutTouchingAFile) {
  for (int rep = 0; rep < 8; ++rep) {
    SCOPED_TRACE("repetition " + std::to_string(rep));
    TempDir dir;
    const std::string user = user_words(30, 200u + static_cast<unsigned>(rep));
    write_file(dir.file("d.DIC"), kMainList);
    write_file(dir.file("d.USR"), user);
    StartedProgram holder = start_program(TRIEMILL_BINARY, {"d"}, {.cwd = dir.path(), .input = ""});
    read_for(holder, 20000, [&] { return contains(holder.result.out, kQuestion); });
    ASSERT_TRUE(contains(holder.result.out, kQuestion)) << holder.result.out;
    const RunResult stopped =
        run_program(TRIEMILL_BINARY, {"--no-wait", "d", "-o"}, {.cwd = dir.path(), .input = "yy"});
    EXPECT_EQ(stopped.exit_code, 1);
    EXPECT_EQ(stopped.err,
              "triemill: another run is working on 'd'; stopping without waiting (--no-wait)\n");
    EXPECT_FALSE(contains(stopped.out, "User dictionary")) << stopped.out;
    EXPECT_EQ(read_file(dir.file("d.DIC")), kMainList);
    EXPECT_EQ(read_file(dir.file("d.USR")), user);
    for (const char* none : {"d.TRI", "d.TR$", "d.DI$"})
      EXPECT_FALSE(file_exists(dir.file(none))) << none;
    const RunResult done = finish_program(holder, "y");
    EXPECT_EQ(done.exit_code, 0) << done.out;
    EXPECT_TRUE(ends_with(done.out, "Done.\n"));
    expect_integrated_once(dir, user);
  }
}

// ---------------------------------------------------------------------------
// Two base names of one main list: a.DIC a symbolic or a hard link to b.DIC.

// Makes a.DIC another name of b.DIC.
void link_main_lists(const TempDir& dir, bool symbolic) {
  ASSERT_EQ(symbolic ? ::symlink("b.DIC", dir.file("a.DIC").c_str())
                     : ::link(dir.file("b.DIC").c_str(), dir.file("a.DIC").c_str()),
            0);
}

std::string waiting_on_main(const std::string& base) {
  return "triemill: waiting for another run on '" + base + ".DIC' under another name to finish\n";
}

// Runs on the two bases started together, each with a user list and
// --yes: whichever takes the file first, the other waits for it and
// appends its words after the first one's.
TEST(TwoRuns, TwoNamesOfOneMainListEachAddTheirWordsOnce) {
  for (bool symbolic : {true, false}) {
    for (int rep = 0; rep < 30; ++rep) {
      SCOPED_TRACE(std::string(symbolic ? "symbolic" : "hard") + " link, repetition " +
                   std::to_string(rep));
      TempDir dir;
      write_file(dir.file("b.DIC"), kMainList);
      link_main_lists(dir, symbolic);
      const std::string words_a = user_words(40, 300u + static_cast<unsigned>(rep));
      const std::string words_b = user_words(40, 400u + static_cast<unsigned>(rep));
      write_file(dir.file("a.USR"), words_a);
      write_file(dir.file("b.USR"), words_b);
      StartedProgram a = start_program(TRIEMILL_BINARY, {"--yes", "a"}, {.cwd = dir.path()});
      StartedProgram b = start_program(TRIEMILL_BINARY, {"--yes", "b"}, {.cwd = dir.path()});
      RunResult ra;
      std::thread other([&] { ra = finish_program(a); });
      const RunResult rb = finish_program(b);
      other.join();
      for (const auto& [r, base] :
           {std::pair<const RunResult*, const char*>{&ra, "a"}, {&rb, "b"}}) {
        EXPECT_EQ(r->exit_code, 0) << r->out << r->err;
        EXPECT_TRUE(ends_with(r->out, "Done.\n")) << r->out;
        EXPECT_TRUE(r->err.empty() || r->err == waiting_on_main(base)) << r->err;
      }
      const std::string main = read_file(dir.file("b.DIC"));
      EXPECT_TRUE(main == kMainList + in_main_list(words_a) + in_main_list(words_b) ||
                  main == kMainList + in_main_list(words_b) + in_main_list(words_a))
          << main;
      FileInfo info;
      ASSERT_TRUE(path_info(dir.file("a.DIC"), info));
      EXPECT_EQ(info.kind == FileKind::kLink, symbolic);
      if (!symbolic) {
        EXPECT_EQ(read_file(dir.file("a.DIC")), main);
      }
      for (const char* gone : {"a.USR", "b.USR", "a.DI$", "b.DI$", "a.LK$", "b.LK$"}) {
        EXPECT_FALSE(file_exists(dir.file(gone))) << gone;
      }
    }
  }
}

// With --no-wait, a run on the other name stops at once while the first
// one holds the file (it waits at the question), touching nothing.
TEST(TwoRuns, NoWaitStopsAtTheMainListOfAnotherBase) {
  for (bool symbolic : {true, false}) {
    SCOPED_TRACE(symbolic ? "symbolic link" : "hard link");
    TempDir dir;
    write_file(dir.file("b.DIC"), kMainList);
    link_main_lists(dir, symbolic);
    write_file(dir.file("a.USR"), "dog\n");
    write_file(dir.file("b.USR"), "emu\n");
    StartedProgram holder = start_program(TRIEMILL_BINARY, {"b"}, {.cwd = dir.path(), .input = ""});
    read_for(holder, 20000, [&] { return contains(holder.result.out, kQuestion); });
    ASSERT_TRUE(contains(holder.result.out, kQuestion)) << holder.result.out;
    const RunResult stopped =
        run_program(TRIEMILL_BINARY, {"--no-wait", "--yes", "a"}, {.cwd = dir.path()});
    EXPECT_EQ(stopped.exit_code, 1);
    EXPECT_EQ(stopped.err,
              "triemill: another run is working on 'a.DIC' under another name; stopping without "
              "waiting (--no-wait)\n");
    EXPECT_FALSE(contains(stopped.out, "User dictionary")) << stopped.out;
    EXPECT_EQ(read_file(dir.file("a.USR")), "dog\n");
    EXPECT_EQ(read_file(dir.file("b.DIC")), kMainList);
    const RunResult done = finish_program(holder, "y");
    EXPECT_EQ(done.exit_code, 0) << done.out;
    EXPECT_EQ(read_file(dir.file("b.DIC")), kMainList + "emu\r\n");
    EXPECT_FALSE(file_exists(dir.file("a.DI$")));
  }
}

// ---------------------------------------------------------------------------
// The editor writes a user list while a run goes on: in-process on the real
// files, BASE.USR is written when the run opens BASE.DIC to compile it,
// after the integration and before the run looks for a user list again.

struct NewListCase {
  const char* name;
  std::optional<std::string> user;  // d.USR at the start
  std::vector<std::string> options;
  std::string input;      // the answers
  bool main_write_fails;  // a full disk for d.DIC
  int exit_code;
  std::string main_after;  // d.DIC at the end
  std::string said;        // standard error, all of it or (with exit code 1) its last line
};
void PrintTo(const NewListCase& c, std::ostream* os) { *os << c.name; }

class NewUserListDuringRun : public ::testing::TestWithParam<NewListCase> {};

TEST_P(NewUserListDuringRun, IsLeftForTheNextRunOnlyAfterAnIntegration) {
  const NewListCase& c = GetParam();
  TempDir dir;
  write_file(dir.file("d.DIC"), kMainList);
  if (c.user) write_file(dir.file("d.USR"), *c.user);
  const std::string later = "newword\nlater\n";
  int answers[2];
  ASSERT_EQ(::pipe(answers), 0);
  ASSERT_EQ(::write(answers[1], c.input.data(), c.input.size()),
            static_cast<ssize_t>(c.input.size()));
  ::close(answers[1]);
  FaultyFiles files(system_files(), [&](const std::string& path, std::size_t size) -> std::size_t {
    return c.main_write_fails && ends_with(path, "d.DIC") ? 0 : size;
  });
  int written = 0;
  files.before_open([&](const std::string& path, OpenMode mode) {
    if (mode == OpenMode::kRead && ends_with(path, "d.DIC") && written++ == 0) {
      write_file(dir.file("d.USR"), later);
    }
  });
  std::vector<std::string> argv = {"triemill"};
  argv.insert(argv.end(), c.options.begin(), c.options.end());
  argv.push_back(dir.file("d"));
  Console out(-1), err(-1);
  const int code = run_compiler(parse_arguments(argv), out, err, answers[0], files);
  ::close(answers[0]);
  EXPECT_EQ(written, 1);
  EXPECT_EQ(code, c.exit_code) << out.captured() << err.captured();
  const std::string name = dir.file("d");
  std::string said = c.said;
  for (std::size_t at; (at = said.find("BASE")) != std::string::npos;) said.replace(at, 4, name);
  if (c.exit_code == 0) {
    EXPECT_TRUE(ends_with(out.captured(), "Done.\n")) << out.captured();
    EXPECT_EQ(err.captured(), said);
    EXPECT_TRUE(trie_words(read_file(dir.file("d.TRI"))) ==
                words_by_reading_rules(read_file(dir.file("d.DIC"))));
  } else {
    EXPECT_TRUE(contains(out.captured(), "ERROR: Cannot open file '" + name + ".USR'.\n"))
        << out.captured();
    EXPECT_TRUE(ends_with(err.captured(), said)) << err.captured();
    EXPECT_FALSE(file_exists(dir.file("d.TRI")));
  }
  EXPECT_EQ(read_file(dir.file("d.DIC")), c.main_after);
  EXPECT_EQ(read_file(dir.file("d.USR")), later);
  for (const char* gone : {"d.DI$", "d.LK$", "d.TR$"})
    EXPECT_FALSE(file_exists(dir.file(gone))) << gone;
}

const std::string kNotIntegrated =
    "triemill: the user list BASE.USR was not integrated into BASE.DIC: answer y (or give --yes) "
    "to integrate "
    "it, or move BASE.USR away to compile without it\n";

INSTANTIATE_TEST_SUITE_P(
    UserDictionary, NewUserListDuringRun,
    ::testing::Values(
        NewListCase{
            "AfterIntegrationWithYes",
            "dog\nemu\n",
            {"--yes"},
            "",
            false,
            0,
            kMainList + "dog\r\nemu\r\n",
            "triemill: a new user list BASE.USR appeared after the one before was integrated into "
            "BASE.DIC; it is left for the next run\n"},
        NewListCase{
            "AfterIntegrationAnsweredY",
            "dog\n",
            {},
            "y",
            false,
            0,
            kMainList + "dog\r\n",
            "triemill: a new user list BASE.USR appeared after the one before was integrated into "
            "BASE.DIC; it is left for the next run\n"},
        NewListCase{"WhereThereWasNone",
                    std::nullopt,
                    {"--yes"},
                    "",
                    false,
                    0,
                    kMainList,
                    "triemill: a user list BASE.USR appeared after the run had looked for one; it "
                    "is left for "
                    "the next run\n"},
        // As before: the run stops at the user list it was not let integrate.
        NewListCase{
            "AfterTheUserListWasDeclined", "dog\n", {}, "n", false, 1, kMainList, kNotIntegrated},
        NewListCase{"AfterTheIntegrationFailed",
                    "dog\n",
                    {"--yes"},
                    "",
                    true,
                    1,
                    kMainList,
                    kNotIntegrated}),
    [](const ::testing::TestParamInfo<NewListCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Runs that die during the integration, then a run that finishes it.

// True when the journal ends in a commit record (see user_journal.h).
bool journal_committed(const TempDir& dir) {
  const std::string journal = read_file(dir.file("d.DI$"));
  return journal.size() >= 28 && journal.compare(journal.size() - 28, 8, "TMCOMIT\n") == 0;
}

// The run after a death: it answers y to the user list (when one is left)
// and n to overwriting the old trie file, so it stops right after the
// integration. Returns what it wrote on standard error.
std::string finish_after_death(const TempDir& dir, const std::string& user) {
  const bool user_left = file_exists(dir.file("d.USR"));
  const bool journal_left = file_exists(dir.file("d.DI$"));
  // Once the journal has its commit record the words are in the main
  // list, and a user list still there is the one they came from: it is
  // deleted, not offered again.
  const bool committed = journal_left && journal_committed(dir);
  if (committed) {
    EXPECT_EQ(read_file(dir.file("d.DIC")), kMainList + in_main_list(user));
  }
  const bool offered = user_left && !committed;
  const RunResult r =
      run_program(TRIEMILL_BINARY, {"d"}, {.cwd = dir.path(), .input = offered ? "yn" : "n"});
  EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
  EXPECT_TRUE(ends_with(r.out, "File 'd.TRI' exists. Overwrite (y/n)?\n\nAborting.\n")) << r.out;
  EXPECT_EQ(contains(r.out, kQuestion), offered);
  if (journal_left) {
    EXPECT_TRUE(contains(r.err, "d.DI$")) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  } else {
    EXPECT_EQ(r.err, "");
  }
  expect_integrated_once(dir, user);
  return r.err;
}

void prepare(const TempDir& dir, const std::string& main_list, const std::string& user) {
  write_file(dir.file("d.DIC"), main_list);
  write_file(dir.file("d.USR"), user);
  write_file(dir.file("d.TRI"), "old");
}

// In a child process the compiler runs in-process on the real files and
// dies (_exit, as abruptly as a kill: no destructor, no flush) at its
// `death`-th write or deletion; with `torn`, that write first puts half of
// its bytes on disk. Returns false when the run had fewer such steps and
// finished.
bool die_at_step(const TempDir& dir, int death, bool torn) {
  const pid_t pid = fork();
  if (pid == 0) {
    int answers[2];
    if (::pipe(answers) != 0 || ::write(answers[1], "yn", 2) != 2) _exit(101);
    ::close(answers[1]);
    int step = 0;
    bool die_next = false;
    FaultyFiles files(
        system_files(),
        [&](const std::string&, std::size_t size) -> std::size_t {
          if (die_next || ++step < death) {
            if (die_next) _exit(137);
            return size;
          }
          if (!torn || size < 2) _exit(137);
          die_next = true;
          return size / 2;
        },
        [&](const std::string&) {
          if (die_next || ++step >= death) _exit(137);
        });
    Console out(-1), err(-1);
    run_compiler(parse_arguments({"triemill", dir.file("d")}), out, err, answers[0], files);
    _exit(100);
  }
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 101);
  return WEXITSTATUS(status) == 137;
}

// The main list has a tail behind an end mark that the user text
// overwrites, so that a rollback must write bytes back, not only cut.
const std::string kMainWithTail = kMainList + "\x1A" + std::string(300, 't');

TEST(KilledRun, AtEveryWriteAndDeletionTheNextRunFinishesOnce) {
  // 300 KB: the append takes several writes.
  const std::string user = user_words(30000, 7);
  int rolled_back = 0;
  int steps = 0;
  for (bool torn : {false, true}) {
    for (int death = 1;; ++death) {
      SCOPED_TRACE((torn ? "torn write, step " : "step ") + std::to_string(death));
      TempDir dir;
      prepare(dir, kMainWithTail, user);
      if (!die_at_step(dir, death, torn)) break;
      ++steps;
      const bool journal = file_exists(dir.file("d.DI$"));
      const bool user_left = file_exists(dir.file("d.USR"));
      // The user list goes only after the main list holds its words.
      if (!user_left) {
        EXPECT_EQ(read_file(dir.file("d.DIC")), kMainList + in_main_list(user));
      }
      const std::string said = finish_after_death(dir, user);
      if (journal && user_left && contains(said, "put back")) ++rolled_back;
      EXPECT_EQ(read_file(dir.file("d.TRI")), "old");
    }
  }
  // Writes of the journal, of the main list, and the deletions.
  EXPECT_GE(steps, 8);
  EXPECT_GT(rolled_back, 0) << "no death left a change to put back";
}

// The same for a main list the integration creates: put back means gone.
TEST(KilledRun, ACreatedMainListIsRemovedOrComplete) {
  const std::string user = user_words(2000, 8);
  for (int death = 1;; ++death) {
    SCOPED_TRACE("step " + std::to_string(death));
    TempDir dir;
    write_file(dir.file("d.USR"), user);
    write_file(dir.file("d.TRI"), "old");
    if (!die_at_step(dir, death, true)) break;
    if (file_exists(dir.file("d.USR")) &&
        !(file_exists(dir.file("d.DI$")) && journal_committed(dir))) {
      // Before the append is committed, the next run puts the main list
      // back, which removes it: a declined run then finds no main list.
      const RunResult r = run_program(TRIEMILL_BINARY, {"d"}, {.cwd = dir.path(), .input = "n"});
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_TRUE(ends_with(r.out, "ERROR: Cannot open file 'd.DIC'.\n")) << r.out;
      EXPECT_FALSE(file_exists(dir.file("d.DIC")));
      EXPECT_EQ(read_file(dir.file("d.USR")), user);
      EXPECT_FALSE(file_exists(dir.file("d.DI$")));
    } else {
      EXPECT_EQ(read_file(dir.file("d.DIC")), in_main_list(user));
    }
  }
}

// The editor keeps adding words to the user list while runs die: after a
// death it adds a list of new words to BASE.USR (it creates the file when
// the run had deleted it), the next run dies in turn at each of its writes
// and deletions (the recovery, then the integration of what it found),
// more words are added, and a last run with --yes ends it all. Each list's
// words are in the main list once, in the order they were written.
bool add_user_words(const TempDir& dir, const std::string& words) {
  const bool there = file_exists(dir.file("d.USR"));
  write_file(dir.file("d.USR"), (there ? read_file(dir.file("d.USR")) : "") + words);
  return there;
}

TEST(KilledRun, UserListsWrittenAfterEachDeathAreNeitherLostNorDoubled) {
  const std::string first = user_words(40, 11);
  const std::string second = user_words(30, 12);
  const std::string third = user_words(20, 13);
  int new_lists = 0;    // a new BASE.USR after a death with a commit record left
  int grown_lists = 0;  // words added to the integrated BASE.USR not yet deleted
  for (bool torn : {false, true}) {
    for (int death = 1;; ++death) {
      bool more = true;
      for (int second_death = 1; more; ++second_death) {
        SCOPED_TRACE((torn ? "torn write, step " : "step ") + std::to_string(death) +
                     ", then step " + std::to_string(second_death));
        TempDir dir;
        prepare(dir, kMainWithTail, first);
        if (!die_at_step(dir, death, torn)) goto all_steps_done;
        const bool committed = file_exists(dir.file("d.DI$")) && journal_committed(dir);
        const bool grown = add_user_words(dir, second);
        if (committed) ++(grown ? grown_lists : new_lists);
        more = die_at_step(dir, second_death, false);
        if (more) add_user_words(dir, third);
        const RunResult r = run_program(TRIEMILL_BINARY, {"--yes", "d"}, {.cwd = dir.path()});
        EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
        EXPECT_TRUE(ends_with(r.out, "Done.\n")) << r.out;
        const std::string all = first + second + (more ? third : "");
        expect_integrated_once(dir, all);
        EXPECT_TRUE(trie_words(read_file(dir.file("d.TRI"))) ==
                    words_by_reading_rules(read_file(dir.file("d.DIC"))));
      }
    }
  all_steps_done:;
  }
  EXPECT_GT(new_lists, 0) << "no death left a committed append and no user list";
  EXPECT_GT(grown_lists, 0) << "no death left a committed append and its user list";
}

// ---------------------------------------------------------------------------
// Journals as a killed run leaves them, written here byte by byte as
// user_journal.h describes them, in the format of today and the earlier
// one without commit records.

std::uint32_t fnv32(const std::string& bytes) {
  std::uint32_t h = 2166136261u;
  for (unsigned char c : bytes) h = (h ^ c) * 16777619u;
  return h;
}
std::uint64_t fnv64(const std::string& bytes) {
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  return h;
}
std::string le(std::uint64_t v, int bytes) {
  std::string s;
  for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return s;
}

// The journal of an append to the main list `before` from `offset` on;
// with `committed`, the commit record for the user list `user`, of which
// `commit_bytes` bytes are written (a record cut off).
std::string journal_of(char version, const std::string& before, std::size_t offset,
                       const std::string& user, std::size_t commit_bytes) {
  std::string j = std::string("TMJRNL") + version + "\n" + le(1, 8) + le(before.size(), 8) +
                  le(offset, 8) + before.substr(offset);
  j += le(fnv32(j), 4);
  std::string record = "TMCOMIT\n" + le(user.size(), 8) + le(fnv64(user), 8);
  record += le(fnv32(record), 4);
  return j + record.substr(0, commit_bytes);
}

struct JournalCase {
  const char* name;
  char version;
  std::size_t commit_bytes;            // of the commit record's 28
  std::optional<std::string> user;     // d.USR as the next run finds it
  bool put_back;                       // d.DIC as before the append afterwards
  std::optional<std::string> offered;  // d.USR offered afterwards
  std::string said;                    // the line on standard error
};
void PrintTo(const JournalCase& c, std::ostream* os) { *os << c.name; }

class LeftJournal : public ::testing::TestWithParam<JournalCase> {};

const std::string kAdded = "dog\nemu\n";

TEST_P(LeftJournal, IsActedOnAsItsRecordsSay) {
  const JournalCase& c = GetParam();
  TempDir dir;
  write_file(dir.file("d.DIC"), kMainWithTail.substr(0, kMainList.size()) + in_main_list(kAdded));
  write_file(dir.file("d.DI$"),
             journal_of(c.version, kMainWithTail, kMainList.size(), kAdded, c.commit_bytes));
  if (c.user) write_file(dir.file("d.USR"), *c.user);
  // Declined: the run stops at the user list when one is offered.
  const RunResult r = run_program(TRIEMILL_BINARY, {"d"}, {.cwd = dir.path(), .input = "n"});
  EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), c.said);
  EXPECT_EQ(contains(r.out, kQuestion), c.offered.has_value()) << r.out;
  EXPECT_EQ(r.exit_code, c.offered ? 1 : 0) << r.out;
  EXPECT_EQ(read_file(dir.file("d.DIC")),
            c.put_back ? kMainWithTail : kMainList + in_main_list(kAdded));
  EXPECT_EQ(file_exists(dir.file("d.USR")), c.offered.has_value());
  if (c.offered) {
    EXPECT_EQ(read_file(dir.file("d.USR")), *c.offered);
  }
  EXPECT_FALSE(file_exists(dir.file("d.DI$")));
}

const std::string kPutBack =
    "triemill: d.DIC put back from d.DI$ as it was before an interrupted run began to add d.USR\n";
const std::string kJournalDeleted =
    "triemill: deleted d.DI$, left by a run that had added d.USR to d.DIC\n";

INSTANTIATE_TEST_SUITE_P(
    Journal, LeftJournal,
    ::testing::Values(
        JournalCase{"EarlierFormatUserListThere", '1', 0, kAdded, true, kAdded, kPutBack},
        JournalCase{"EarlierFormatUserListGone", '1', 0, std::nullopt, false, std::nullopt,
                    kJournalDeleted},
        // The earlier format takes a new user list for the one it had added.
        JournalCase{"EarlierFormatNewUserList", '1', 0, "fox\n", true, "fox\n", kPutBack},
        JournalCase{"NoCommitRecord", '2', 0, kAdded, true, kAdded, kPutBack},
        JournalCase{"CommitRecordCutOff", '2', 27, kAdded, true, kAdded, kPutBack},
        JournalCase{"CommittedUserListGone", '2', 28, std::nullopt, false, std::nullopt,
                    kJournalDeleted},
        JournalCase{
            "CommittedUserListNotYetDeleted", '2', 28, kAdded, false, std::nullopt,
            "triemill: deleted d.USR and d.DI$, left by a run that had added d.USR to d.DIC\n"},
        JournalCase{"CommittedUserListGrown", '2', 28, kAdded + "fox\n", true, kAdded + "fox\n",
                    "triemill: d.DIC put back from d.DI$: an interrupted run had added d.USR, "
                    "which has had "
                    "words added since and is offered again whole\n"},
        JournalCase{
            "CommittedNewUserList", '2', 28, "fox\n", false, "fox\n",
            "triemill: deleted d.DI$, left by a run that had added an earlier d.USR to d.DIC; the "
            "d.USR there now is a new one\n"},
        JournalCase{
            "CommittedNewUserListOfTheSameLength", '2', 28, "dog\nemo\n", false, "dog\nemo\n",
            "triemill: deleted d.DI$, left by a run that had added an earlier d.USR to d.DIC; the "
            "d.USR there now is a new one\n"}),
    [](const ::testing::TestParamInfo<JournalCase>& info) { return std::string(info.param.name); });

// SIGKILL on the program at seeded random moments of a run that integrates
// a user list of 600 KB.
TEST(KilledRun, SigkillAtRandomMomentsThenTheNextRunFinishesOnce) {
  const std::string user = user_words(60000, 9);
  // How long a whole integration takes here (it stops at the overwrite
  // question): the kills fall within it.
  std::chrono::microseconds span{0};
  {
    TempDir dir;
    prepare(dir, kMainWithTail, user);
    const auto start = std::chrono::steady_clock::now();
    const RunResult r = run_program(TRIEMILL_BINARY, {"d"}, {.cwd = dir.path(), .input = "yn"});
    span = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 start);
    ASSERT_EQ(r.exit_code, 1) << r.out;
    expect_integrated_once(dir, user);
  }
  std::mt19937 random(20261223);
  std::uniform_int_distribution<long> moment(0, static_cast<long>(span.count()));
  for (int kill = 0; kill < 16; ++kill) {
    const long after_us = moment(random);
    SCOPED_TRACE("kill after " + std::to_string(after_us) + " us");
    TempDir dir;
    prepare(dir, kMainWithTail, user);
    StartedProgram p = start_program(TRIEMILL_BINARY, {"d"}, {.cwd = dir.path(), .input = "yn"});
    read_for(p, 0);  // the answers go into the pipe now
    std::this_thread::sleep_for(std::chrono::microseconds(after_us));
    ::kill(p.pid, SIGKILL);
    const RunResult killed = finish_program(p);
    EXPECT_TRUE(killed.exit_code == 128 + SIGKILL || killed.exit_code == 1) << killed.exit_code;
    if (!file_exists(dir.file("d.USR"))) {
      EXPECT_EQ(read_file(dir.file("d.DIC")), kMainList + in_main_list(user));
    }
    finish_after_death(dir, user);
  }
}

}  // namespace
}  // namespace triemill::testing
