// The trie file is replaced only by a finished one: a run killed at any
// moment, interrupted, or stopped by a failure leaves the old BASE.TRI
// byte for byte (or none when there was none), and the temporary file it
// was writing is deleted, by the run itself or, after a SIGKILL, by the
// next run on the base. The new file keeps the old one's permission bits;
// through a symbolic link the file it leads to is replaced.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "process_runner.h"
#include "test_files.h"
#include "trie_walker.h"

namespace triemill::testing {
namespace {

const std::string kOldTrie = "the old trie file";

unsigned permissions(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? static_cast<unsigned>(st.st_mode & 07777) : 0u;
}

bool contains(const std::string& s, const std::string& part) {
  return s.find(part) != std::string::npos;
}

// SIGKILL at 20 moments spread over a --large -o compile of a list of
// 1.5 million trie nodes that replaces an old trie file: after each kill
// the trie file is the old one or a finished new one that trielook
// accepts, and the next run on the base deletes what the killed one left.
TEST(TrieReplacement, SigkillAtTwentyMomentsLeavesTheOldFileOrAFinishedOne) {
  const char* list_path = "/usr/share/dict/american-english-insane";
  if (!file_exists(list_path)) {
    if (std::getenv("CI") != nullptr) ADD_FAILURE() << list_path << " is missing";
    GTEST_SKIP() << "wamerican-insane is not installed";
  }
  const std::string list = read_file(list_path);
  std::chrono::microseconds span{0};
  {
    TempDir dir;
    write_file(dir.file("w.DIC"), list);
    const auto start = std::chrono::steady_clock::now();
    const RunResult r =
        run_program(TRIEMILL_BINARY, {"--quiet", "--large", "w", "-o"}, {.cwd = dir.path()});
    span = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 start);
    ASSERT_EQ(r.exit_code, 0) << r.out;
  }
  int old_kept = 0, new_made = 0;
  for (int k = 0; k < 20; ++k) {
    // Nineteen moments from the start to a little past the end of a whole
    // run as timed above, and one after the run has ended (whatever the
    // load on the machine makes of the others).
    const long after_us = k < 19 ? static_cast<long>(span.count()) * (2 * k + 1) / 36 : -1;
    SCOPED_TRACE("kill after " + std::to_string(after_us) + " us");
    TempDir dir;
    write_file(dir.file("w.DIC"), list);
    write_file(dir.file("w.TRI"), kOldTrie);
    StartedProgram p = start_program(TRIEMILL_BINARY, {"--quiet", "--yes", "--large", "w", "-o"},
                                     {.cwd = dir.path()});
    if (after_us >= 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(after_us));
      ::kill(p.pid, SIGKILL);
    }
    const RunResult killed = finish_program(p);
    const std::string trie = read_file(dir.file("w.TRI"));
    if (trie == kOldTrie) {
      ++old_kept;
    } else {
      ++new_made;
      // Finished, or killed after the new file was in place.
      EXPECT_TRUE(killed.exit_code == 0 || killed.exit_code == 128 + SIGKILL) << killed.exit_code;
      const RunResult check =
          run_program(TRIELOOK_BINARY, {"--check", "w.TRI", "w.DIC"}, {.cwd = dir.path()});
      EXPECT_EQ(check.exit_code, 0) << check.out;
    }
    const bool left = file_exists(dir.file("w.TRI$"));
    // The next run (here one that stops at the question) deletes it.
    const RunResult next =
        run_program(TRIEMILL_BINARY, {"w", "-o"}, {.cwd = dir.path(), .input = "n"});
    EXPECT_EQ(next.exit_code, 1);
    EXPECT_EQ(
        contains(next.err,
                 "triemill: deleted w.TRI$, the unfinished trie file of a run that was killed\n"),
        left);
    EXPECT_FALSE(file_exists(dir.file("w.TRI$")));
    EXPECT_EQ(read_file(dir.file("w.TRI")), trie);
  }
  // The moments fell before the replacement too.
  EXPECT_GT(old_kept, 0);
  EXPECT_GT(new_made, 0);
}

// SIGINT and SIGTERM end the run as they always did (by the signal), and
// the temporary file goes with it. The run is caught while it builds a
// large list that arrives slowly through a FIFO, after the temporary file
// was made.
TEST(TrieReplacement, InterruptedRunDeletesItsTemporaryFile) {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.file("d.DIC").c_str(), 0644), 0);
    write_file(dir.file("d.TRI"), kOldTrie);
    StartedProgram p = start_program(TRIEMILL_BINARY, {"--yes", "d", "-o"}, {.cwd = dir.path()});
    // The FIFO opens once the program opens it for reading.
    const int fifo = ::open(dir.file("d.DIC").c_str(), O_WRONLY);
    ASSERT_GE(fifo, 0);
    ASSERT_EQ(::write(fifo, "bat\ncat\n", 8), 8);
    for (int i = 0; i < 500 && !file_exists(dir.file("d.TRI$")); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(file_exists(dir.file("d.TRI$")));
    ::kill(p.pid, sig);
    const RunResult r = finish_program(p);
    ::close(fifo);
    EXPECT_EQ(r.exit_code, 128 + sig);
    EXPECT_EQ(r.out.find("Done."), std::string::npos);
    EXPECT_FALSE(file_exists(dir.file("d.TRI$")));
    EXPECT_EQ(read_file(dir.file("d.TRI")), kOldTrie);
  }
}

// A signal sent twice at once, as `timeout` and service managers send
// one to the process and one to its group, still finds the handler in
// place: the temporary file goes. The run is caught while it computes
// (not waiting on a read), which is when the second signal used to end it
// before the handler had run; a few runs make the moment come.
TEST(TrieReplacement, ASignalSentTwiceAtOnceStillDeletesTheTemporaryFile) {
  const char* list_path = "/usr/share/dict/american-english-insane";
  if (!file_exists(list_path)) {
    if (std::getenv("CI") != nullptr) ADD_FAILURE() << list_path << " is missing";
    GTEST_SKIP() << "wamerican-insane is not installed";
  }
  const std::string list = read_file(list_path);
  for (int run = 0; run < 10; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    TempDir dir;
    write_file(dir.file("w.DIC"), list);
    write_file(dir.file("w.TRI"), kOldTrie);
    StartedProgram p = start_program(TRIEMILL_BINARY, {"--quiet", "--yes", "--large", "w", "-o"},
                                     {.cwd = dir.path()});
    for (int i = 0; i < 1000 && !file_exists(dir.file("w.TRI$")); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20 + 5 * run));
    ::kill(p.pid, SIGTERM);
    ::kill(p.pid, SIGTERM);
    const RunResult r = finish_program(p);
    if (r.exit_code == 0) continue;  // the run ended first on a fast machine
    EXPECT_EQ(r.exit_code, 128 + SIGTERM);
    EXPECT_FALSE(file_exists(dir.file("w.TRI$")));
    EXPECT_EQ(read_file(dir.file("w.TRI")), kOldTrie);
  }
}

// The new file takes the place of the old one with its permission bits;
// without an old one it gets the usual ones. A symbolic link stays, and
// the file it leads to is replaced, its temporary file made beside it.
TEST(TrieReplacement, TheNewFileKeepsTheOldOnesPermissionsAndLinks) {
  TempDir dir;
  write_file(dir.file("d.DIC"), "bat\ncat\n");
  const RunResult fresh = run_program(TRIEMILL_BINARY, {"d", "-o"}, {.cwd = dir.path()});
  ASSERT_EQ(fresh.exit_code, 0) << fresh.out;
  const std::string made = read_file(dir.file("d.TRI"));
  EXPECT_EQ(made, kBatCatShared);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(permissions(dir.file("d.TRI")), 0666u & ~static_cast<unsigned>(mask));

  for (const unsigned mode : {0640u, 0604u, 0755u}) {
    write_file(dir.file("d.TRI"), kOldTrie);
    ASSERT_EQ(::chmod(dir.file("d.TRI").c_str(), mode), 0);
    const RunResult r = run_program(TRIEMILL_BINARY, {"--yes", "d", "-o"}, {.cwd = dir.path()});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(read_file(dir.file("d.TRI")), made);
    EXPECT_EQ(permissions(dir.file("d.TRI")), mode) << std::oct << mode;
  }

  ASSERT_EQ(::mkdir(dir.file("shared").c_str(), 0755), 0);
  write_file(dir.file("shared/english.TRI"), kOldTrie);
  ASSERT_EQ(::chmod(dir.file("shared/english.TRI").c_str(), 0600), 0);
  ASSERT_EQ(::unlink(dir.file("d.TRI").c_str()), 0);
  ASSERT_EQ(::symlink("shared/english.TRI", dir.file("d.TRI").c_str()), 0);
  const RunResult linked = run_program(TRIEMILL_BINARY, {"--yes", "d", "-o"}, {.cwd = dir.path()});
  EXPECT_EQ(linked.exit_code, 0) << linked.out;
  char target[64] = {};
  ASSERT_GT(::readlink(dir.file("d.TRI").c_str(), target, sizeof target - 1), 0);
  EXPECT_STREQ(target, "shared/english.TRI");
  EXPECT_EQ(read_file(dir.file("shared/english.TRI")), made);
  EXPECT_EQ(permissions(dir.file("shared/english.TRI")), 0600u);
  EXPECT_EQ(directory_contents(dir.file("shared")).size(), 1u);
}

// A trie file that may not be written is not replaced either: the run
// stops as it always did. (Permissions bind only a user other than root,
// who runs a copy of the program where that user may run it.)
TEST(TrieReplacement, ATrieFileThatMayNotBeWrittenStopsTheRun) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run as another user";
  const std::string& program = triemill_for_any_user();
  TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  write_file(dir.file("d.DIC"), "bat\ncat\n");
  write_file(dir.file("d.TRI"), kOldTrie);
  ASSERT_EQ(::chmod(dir.file("d.TRI").c_str(), 0444), 0);
  const RunResult r =
      run_program(program, {"--yes", "d", "-o"}, {.cwd = dir.path(), .run_as = "nobody"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(r.out.ends_with("(y/n)?\n\nERROR: Cannot create d.TRI.\n")) << r.out;
  EXPECT_EQ(r.err, "triemill: ERROR: Cannot create d.TRI.\ntriemill: d.TRI: Permission denied\n");
  EXPECT_EQ(read_file(dir.file("d.TRI")), kOldTrie);
  EXPECT_FALSE(file_exists(dir.file("d.TRI$")));
  EXPECT_FALSE(file_exists(dir.file("d.TR$")));
}

// Where no file can be made beside it (here a directory stands in the
// temporary file's place, which the program never deletes), the trie file
// is written in place once the trie is complete, and standard error says
// so.
TEST(TrieReplacement, WhereNoNewFileCanBeMadeItIsWrittenInPlace) {
  TempDir dir;
  write_file(dir.file("d.DIC"), "bat\ncat\n");
  write_file(dir.file("d.TRI"), kOldTrie + kOldTrie);
  ASSERT_EQ(::mkdir(dir.file("d.TRI$").c_str(), 0755), 0);
  const RunResult r = run_program(TRIEMILL_BINARY, {"--yes", "d", "-o"}, {.cwd = dir.path()});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_TRUE(r.out.ends_with("Done.\n"));
  EXPECT_EQ(r.err,
            "triemill: cannot create a new file beside d.TRI (File exists): it is written in place "
            "once the trie is complete\n");
  EXPECT_EQ(read_file(dir.file("d.TRI")), kBatCatShared);
  struct stat st;
  ASSERT_EQ(::stat(dir.file("d.TRI$").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

}  // namespace
}  // namespace triemill::testing
