// The overwrite question on a real terminal: one key, no Enter, no echo,
// and the terminal's settings put back afterwards, also when a signal ends
// the program while it waits for the key.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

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
      {"y", 'y', true},          {"Y", 'Y', true},       {"n", 'n', false},
      {"another key", 'q', false}, {"Ctrl-C", '\x03', false}, {"Enter", '\r', false},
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
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) {
    ADD_FAILURE() << "forkpty: " << std::strerror(errno);
    return r;
  }
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(127);
    execl(TRIEMILL_BINARY, TRIEMILL_BINARY, "d", static_cast<char*>(nullptr));
    _exit(127);
  }
  struct termios before;
  const bool have_before = tcgetattr(master, &before) == 0;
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
  r.restored = have_before && tcgetattr(master, &after) == 0 && after.c_lflag == before.c_lflag &&
               after.c_iflag == before.c_iflag && after.c_oflag == before.c_oflag &&
               std::memcmp(after.c_cc, before.c_cc, sizeof after.c_cc) == 0;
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

}  // namespace
}  // namespace triemill::testing
