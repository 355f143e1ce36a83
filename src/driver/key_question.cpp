#include "driver/key_question.h"

#include <cerrno>
#include <csignal>
#include <termios.h>
#include <unistd.h>

namespace triemill {
namespace {

// The terminal state to put back if a signal arrives while the key is
// awaited. Written before the handlers are installed, read by them.
struct termios saved_terminal;
volatile sig_atomic_t saved_fd = -1;

constexpr int kRestoreSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU};

void restore_and_reraise(int sig) {
  if (saved_fd >= 0) tcsetattr(saved_fd, TCSANOW, &saved_terminal);
  signal(sig, SIG_DFL);
  raise(sig);
}

// Reads one byte from the terminal in raw mode; -1 when none could be read.
int read_raw_key(int fd) {
  struct termios raw;
  if (tcgetattr(fd, &saved_terminal) != 0) return -1;
  raw = saved_terminal;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
  raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;

  struct sigaction action {};
  action.sa_handler = restore_and_reraise;
  sigemptyset(&action.sa_mask);
  struct sigaction previous[sizeof kRestoreSignals / sizeof kRestoreSignals[0]];
  saved_fd = fd;
  for (std::size_t i = 0; i < sizeof kRestoreSignals / sizeof kRestoreSignals[0]; ++i) {
    sigaction(kRestoreSignals[i], &action, &previous[i]);
  }

  int key = -1;
  if (tcsetattr(fd, TCSANOW, &raw) == 0) {
    unsigned char c;
    ssize_t n;
    do {
      n = read(fd, &c, 1);
    } while (n < 0 && errno == EINTR);
    if (n == 1) key = c;
    // The rest of an escape sequence would otherwise reach the next reader.
    if (key == 0x1B) tcflush(fd, TCIFLUSH);
    tcsetattr(fd, TCSANOW, &saved_terminal);
  }

  for (std::size_t i = 0; i < sizeof kRestoreSignals / sizeof kRestoreSignals[0]; ++i) {
    sigaction(kRestoreSignals[i], &previous[i], nullptr);
  }
  saved_fd = -1;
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
