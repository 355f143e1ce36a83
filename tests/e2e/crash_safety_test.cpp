// Nothing is lost when two runs on one base meet or when a run dies: two
// runs started together (one waits for the other, or stops at once with
// --no-wait), and runs killed at every write and deletion of the user
// list's integration (in-process, deterministic) and at seeded random
// moments (SIGKILL on the program). In every case the next run ends with
// the user words in the main list exactly once, the user list gone, and no
// journal or lock file left.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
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

bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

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
  for (const char* gone : {"d.USR", "d.DI$", "d.LK$"}) EXPECT_FALSE(file_exists(dir.file(gone))) << gone;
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
    StartedProgram runs[2] = {start_program(TRIEMILL_BINARY, {"d"}, {.cwd = dir.path(), .input = ""}),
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
    EXPECT_TRUE(trie_words(read_file(dir.file("d.TRI"))) == words_by_reading_rules(read_file(dir.file("d.DIC"))));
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
    EXPECT_NE(contains(ra.out, kQuestion), contains(rb.out, kQuestion)) << "the user list was offered twice";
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
    const RunResult stopped = run_program(TRIEMILL_BINARY, {"--no-wait", "d", "-o"}, {.cwd = dir.path(), .input = "yy"});
    EXPECT_EQ(stopped.exit_code, 1);
    EXPECT_EQ(stopped.err, "triemill: another run is working on 'd'; stopping without waiting (--no-wait)\n");
    EXPECT_FALSE(contains(stopped.out, "User dictionary")) << stopped.out;
    EXPECT_EQ(read_file(dir.file("d.DIC")), kMainList);
    EXPECT_EQ(read_file(dir.file("d.USR")), user);
    for (const char* none : {"d.TRI", "d.TR$", "d.DI$"}) EXPECT_FALSE(file_exists(dir.file(none))) << none;
    const RunResult done = finish_program(holder, "y");
    EXPECT_EQ(done.exit_code, 0) << done.out;
    EXPECT_TRUE(ends_with(done.out, "Done.\n"));
    expect_integrated_once(dir, user);
  }
}

// ---------------------------------------------------------------------------
// Runs that die during the integration, then a run that finishes it.

// The run after a death: it answers y to the user list (when one is left)
// and n to overwriting the old trie file, so it stops right after the
// integration. Returns what it wrote on standard error.
std::string finish_after_death(const TempDir& dir, const std::string& user) {
  const bool user_left = file_exists(dir.file("d.USR"));
  const bool journal_left = file_exists(dir.file("d.DI$"));
  const RunResult r = run_program(TRIEMILL_BINARY, {"d"}, {.cwd = dir.path(), .input = user_left ? "yn" : "n"});
  EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
  EXPECT_TRUE(ends_with(r.out, "File 'd.TRI' exists. Overwrite (y/n)?\n\nAborting.\n")) << r.out;
  EXPECT_EQ(contains(r.out, kQuestion), user_left);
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
    if (file_exists(dir.file("d.USR"))) {
      // Before the user list is gone, the next run puts the main list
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
    span = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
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
