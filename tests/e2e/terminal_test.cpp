// The overwrite question on a real terminal: one key, no Enter, no echo,
// and the terminal's settings put back afterwards, also when a signal ends
// the program while it waits for the key.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "process_runner.h"
#include "test_files.h"

namespace triemill::testing {
namespace {

// On the terminal every line feed arrives as CR LF.
const std::string kQuestion = "File 'd.TRI' exists. Overwrite (y/n)?\r\n";

// What the program printed after the question line.
std::string after_question(const std::string& out) {
  const std::size_t at = out.find(kQuestion);
  EXPECT_NE(at, std::string::npos) << out;
  return at == std::string::npos ? out : out.substr(at + kQuestion.size());
}

TEST(Terminal, OneKeyAnswersWithoutEchoAndTheTerminalIsRestored) {
  struct Case {
    const char* name;
    char key;
    bool yes;
  };
  const Case cases[] = {
      {"y", 'y', true},          {"Y", 'Y', true},
      {"n", 'n', false},         {"another key", 'q', false},
      {"Ctrl-C", '\x03', false}, {"Enter", '\r', false},
      {"Escape", '\x1b', false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_file(dir.file("d.DIC"), "ab\n");
    write_file(dir.file("d.TRI"), "old trie");
    // Only the key is typed, never an Enter: a program that waited for a
    // whole line would not finish.
    TerminalRun run = run_on_terminal(TRIEMILL_BINARY, {"d"}, dir.path(), std::string(1, c.key));
    EXPECT_EQ(run.questions, 1) << c.name;
    EXPECT_TRUE(run.terminal_restored) << c.name;
    const std::string after = after_question(run.result.out);
    if (c.yes) {
      EXPECT_EQ(run.result.exit_code, 0) << c.name;
      // The line feed after the key, and no echo of the key before it.
      EXPECT_EQ(after.substr(0, 30), "\r\nCreating trie structure...\r\n") << c.name;
      EXPECT_EQ(read_file(dir.file("d.TRI")), std::string("a\0\0\0b\x30\0\0", 8)) << c.name;
    } else {
      EXPECT_EQ(run.result.exit_code, 1) << c.name;
      EXPECT_EQ(after, "\r\nAborting.\r\n") << c.name;
      EXPECT_EQ(read_file(dir.file("d.TRI")), "old trie") << c.name;
    }
    EXPECT_FALSE(file_exists(dir.file("d.TR$"))) << c.name;
  }
}

bool same_settings(const struct termios& a, const struct termios& b) {
  return a.c_lflag == b.c_lflag && a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// The settings that same_settings() compares, for a failure message.
std::string describe(const struct termios& t) {
  std::string s = "lflag ";
  s += std::to_string(t.c_lflag) + " iflag " + std::to_string(t.c_iflag) + " oflag " +
       std::to_string(t.c_oflag) + " cc";
  for (cc_t c : t.c_cc) {
    s += ' ';
    s += std::to_string(c);
  }
  return s;
}

// forkpty(), with the terminal's settings read before the child starts (a
// child that is quick to reach the question may already have changed them
// by the time forkpty() returns).
pid_t fork_on_terminal(int* master, struct termios* before) {
  int m = -1, s = -1;
  if (openpty(&m, &s, nullptr, nullptr, nullptr) != 0) return -1;
  if (tcgetattr(s, before) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(m);
    if (login_tty(s) != 0) _exit(127);
    return 0;
  }
  close(s);
  *master = m;
  return pid;
}

struct Interrupted {
  int status = -1;  // from waitpid
  bool restored = false;
  std::string out;
};

// Runs the compiler on a pseudo-terminal up to the question, waits until it
// has put the terminal into raw mode, then sends `sig`.
Interrupted interrupt_at_question(const std::string& cwd, int sig) {
  Interrupted r;
  int master = -1;
  struct termios before;
  const pid_t pid = fork_on_terminal(&master, &before);
  if (pid < 0) {
    ADD_FAILURE() << "forkpty: " << std::strerror(errno);
    return r;
  }
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(127);
    execl(TRIEMILL_BINARY, TRIEMILL_BINARY, "d", static_cast<char*>(nullptr));
    _exit(127);
  }
  bool sent = false;
  for (;;) {
    struct pollfd fd = {master, POLLIN, 0};
    if (poll(&fd, 1, 10000) <= 0) break;  // a hang shows as a missing result
    char buf[4096];
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;  // EIO once the program has gone
    r.out.append(buf, static_cast<std::size_t>(n));
    if (!sent && r.out.find("(y/n)?\r\n") != std::string::npos) {
      for (int tries = 0; tries < 2000; ++tries) {
        struct termios now;
        if (tcgetattr(master, &now) == 0 && (now.c_lflag & ICANON) == 0) break;
        usleep(5000);
      }
      kill(pid, sig);
      sent = true;
    }
  }
  struct termios after;
  r.restored = tcgetattr(master, &after) == 0 && same_settings(after, before);
  if (!sent) kill(pid, SIGKILL);
  while (waitpid(pid, &r.status, 0) < 0 && errno == EINTR) {
  }
  close(master);
  return r;
}

TEST(Terminal, ASignalWhileWaitingForTheKeyRestoresTheTerminal) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    TempDir dir;
    write_file(dir.file("d.DIC"), "ab\n");
    write_file(dir.file("d.TRI"), "old trie");
    const Interrupted r = interrupt_at_question(dir.path(), sig);
    EXPECT_NE(r.out.find(kQuestion), std::string::npos) << sig << ": " << r.out;
    EXPECT_TRUE(WIFSIGNALED(r.status)) << sig;
    if (WIFSIGNALED(r.status)) {
      EXPECT_EQ(WTERMSIG(r.status), sig);
    }
    EXPECT_TRUE(r.restored) << sig;
    EXPECT_EQ(read_file(dir.file("d.TRI")), "old trie") << sig;
    EXPECT_FALSE(file_exists(dir.file("d.TR$"))) << sig;
  }
}

// The state letter of process `pid` (R, S, T, ...) from /proc.
char process_state(pid_t pid) {
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t paren = stat.rfind(')');
  return paren == std::string::npos || paren + 2 >= stat.size() ? '?' : stat[paren + 2];
}

// Waits (bounded) until `done` holds; false when it never did.
template <typename F>
bool wait_until(F done) {
  for (int tries = 0; tries < 2000; ++tries) {
    if (done()) return true;
    usleep(5000);
  }
  return false;
}

bool raw_mode(int master) {
  struct termios now;
  return tcgetattr(master, &now) == 0 && (now.c_lflag & ICANON) == 0;
}

// Reads what the terminal shows until `text` has appeared (or the program
// has gone, or nothing comes for 10 s).
void read_until(int master, std::string& out, const std::string& text) {
  while (out.find(text) == std::string::npos) {
    struct pollfd fd = {master, POLLIN, 0};
    if (poll(&fd, 1, 10000) <= 0) return;
    char buf[4096];
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) return;
    out.append(buf, static_cast<std::size_t>(n));
  }
}

// The program stopped at the question (as by "kill -TSTP" to a job of a
// shell) shows the terminal as it was; continued, it waits for the key in
// raw mode again and takes it. It runs as a job in the foreground process
// group of its own, below a parent in the same session, so that a stop
// signal really stops it.
TEST(Terminal, StoppedAtTheQuestionTheTerminalIsRestoredUntilContinued) {
  TempDir dir;
  write_file(dir.file("d.DIC"), "ab\n");
  write_file(dir.file("d.TRI"), "old trie");
  int pid_pipe[2];
  ASSERT_EQ(pipe(pid_pipe), 0);
  int master = -1;
  struct termios before;
  const pid_t session = fork_on_terminal(&master, &before);
  ASSERT_GE(session, 0);
  if (session == 0) {
    close(pid_pipe[0]);
    const pid_t job = fork();
    if (job == 0) {
      setpgid(0, 0);
      signal(SIGTTOU, SIG_IGN);
      tcsetpgrp(0, getpid());
      signal(SIGTTOU, SIG_DFL);
      if (chdir(dir.path().c_str()) != 0) _exit(127);
      execl(TRIEMILL_BINARY, TRIEMILL_BINARY, "d", static_cast<char*>(nullptr));
      _exit(127);
    }
    setpgid(job, job);
    (void)!write(pid_pipe[1], &job, sizeof job);
    int status = 0;
    while (waitpid(job, &status, 0) < 0 && errno == EINTR) {
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  }
  close(pid_pipe[1]);
  pid_t job = -1;
  ASSERT_EQ(read(pid_pipe[0], &job, sizeof job), static_cast<ssize_t>(sizeof job));
  close(pid_pipe[0]);

  std::string out;
  read_until(master, out, "(y/n)?\r\n");
  EXPECT_TRUE(wait_until([&] { return raw_mode(master); }));
  kill(job, SIGTSTP);
  EXPECT_TRUE(wait_until([&] { return process_state(job) == 'T'; })) << "not stopped";
  struct termios stopped;
  ASSERT_EQ(tcgetattr(master, &stopped), 0);
  EXPECT_TRUE(same_settings(stopped, before))
      << "while stopped: " << describe(stopped) << "\nbefore: " << describe(before);
  kill(job, SIGCONT);
  EXPECT_TRUE(wait_until([&] { return raw_mode(master); })) << "no raw mode after continuing";
  ASSERT_EQ(write(master, "y", 1), 1);
  read_until(master, out, "Done.\r\n");
  // A program still waiting (for an Enter, say) is ended, not waited for.
  if (out.find("Done.\r\n") == std::string::npos) kill(job, SIGKILL);

  struct termios after;
  ASSERT_EQ(tcgetattr(master, &after), 0);
  EXPECT_TRUE(same_settings(after, before))
      << "after: " << describe(after) << "\nbefore: " << describe(before);
  int status = 0;
  while (waitpid(session, &status, 0) < 0 && errno == EINTR) {
  }
  close(master);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(after_question(out).substr(0, 30), "\r\nCreating trie structure...\r\n");
  EXPECT_EQ(read_file(dir.file("d.TRI")), std::string("a\0\0\0b\x30\0\0", 8));
}

// A program started with SIGINT ignored (as "nohup" or a shell's "&" do)
// keeps ignoring it at the question.
TEST(Terminal, AnIgnoredSignalStaysIgnoredAtTheQuestion) {
  TempDir dir;
  write_file(dir.file("d.DIC"), "ab\n");
  write_file(dir.file("d.TRI"), "old trie");
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGINT, SIG_IGN);
    if (chdir(dir.path().c_str()) != 0) _exit(127);
    execl(TRIEMILL_BINARY, TRIEMILL_BINARY, "d", static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string out;
  read_until(master, out, "(y/n)?\r\n");
  EXPECT_TRUE(wait_until([&] { return raw_mode(master); }));
  kill(pid, SIGINT);
  ASSERT_EQ(write(master, "n", 1), 1);
  read_until(master, out, "Aborting.\r\n");
  if (out.find("Aborting.\r\n") == std::string::npos) kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  close(master);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(after_question(out), "\r\nAborting.\r\n");
}

}  // namespace
}  // namespace triemill::testing
