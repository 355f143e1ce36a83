#include "driver/key_question.h"

#include <cerrno>
#include <csignal>
#include <termios.h>
#include <unistd.h>

namespace triemill {
namespace {

// The terminal states to put back (saved) or to return to (raw) while the
// key is awaited. Written before the handlers are installed, read by them.
struct termios saved_terminal;
struct termios raw_terminal;
volatile sig_atomic_t terminal_fd = -1;

constexpr int kHandledSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU};
constexpr std::size_t kSignalCount = sizeof kHandledSignals / sizeof kHandledSignals[0];

bool is_stop_signal(int sig) { return sig == SIGTSTP || sig == SIGTTIN || sig == SIGTTOU; }

// tcsetattr, retried when a signal interrupts it.
bool set_terminal(int fd, const struct termios& state) {
  int r;
  do {
    r = tcsetattr(fd, TCSANOW, &state);
  } while (r != 0 && errno == EINTR);
  return r == 0;
}

void on_signal(int sig);

void install_handler(int sig) {
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  sigaction(sig, &action, nullptr);
}

// Puts the terminal back and takes the signal's default action. A stop
// signal comes back here once the process is continued: the key is then
// awaited in raw mode again.
void on_signal(int sig) {
  const int saved_errno = errno;
  if (terminal_fd >= 0) set_terminal(terminal_fd, saved_terminal);
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  if (is_stop_signal(sig)) {
    install_handler(sig);
    if (terminal_fd >= 0) set_terminal(terminal_fd, raw_terminal);
  }
  errno = saved_errno;
}

// Reads one byte from the terminal in raw mode; -1 when none could be read.
int read_raw_key(int fd) {
  if (tcgetattr(fd, &saved_terminal) != 0) return -1;
  raw_terminal = saved_terminal;
  raw_terminal.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
  raw_terminal.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL));
  raw_terminal.c_cc[VMIN] = 1;
  raw_terminal.c_cc[VTIME] = 0;

  // Signals that were ignored stay ignored.
  struct sigaction previous[kSignalCount];
  terminal_fd = fd;
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    sigaction(kHandledSignals[i], nullptr, &previous[i]);
    if (previous[i].sa_handler != SIG_IGN) install_handler(kHandledSignals[i]);
  }

  int key = -1;
  if (set_terminal(fd, raw_terminal)) {
    unsigned char c;
    ssize_t n;
    do {
      n = read(fd, &c, 1);
    } while (n < 0 && errno == EINTR);
    if (n == 1) key = c;
    // The rest of an escape sequence would otherwise reach the next reader.
    if (key == 0x1B) tcflush(fd, TCIFLUSH);
    set_terminal(fd, saved_terminal);
  }

  for (std::size_t i = 0; i < kSignalCount; ++i) {
    sigaction(kHandledSignals[i], &previous[i], nullptr);
  }
  terminal_fd = -1;
  return key;
}

int read_plain_key(int fd) {
  unsigned char c;
  ssize_t n;
  do {
    n = read(fd, &c, 1);
  } while (n < 0 && errno == EINTR);
  return n == 1 ? c : -1;
}

}  // namespace

bool ask_yes_no(Console& out, int input_fd) {
  out.flush();
  const int key = isatty(input_fd) ? read_raw_key(input_fd) : read_plain_key(input_fd);
  out << '\n';
  return key == 'y' || key == 'Y';
}

}  // namespace triemill
