#include "driver/key_question.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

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

// Throws away what was typed with the key: the input waiting now, and
// what follows within kTypedAheadGapMs of the last byte, up to a carriage
// return or line feed (the Enter that ends "yes") or kTypedAheadMaxMs.
constexpr int kTypedAheadGapMs = 250;
constexpr int kTypedAheadMaxMs = 1000;

void drain_typed_ahead(int fd) {
  tcflush(fd, TCIFLUSH);
  int waited = 0;
  while (waited < kTypedAheadMaxMs) {
    struct pollfd p = {fd, POLLIN, 0};
    const int gap =
        kTypedAheadMaxMs - waited < kTypedAheadGapMs ? kTypedAheadMaxMs - waited : kTypedAheadGapMs;
    const long long before = Console::coarse_clock_ms();
    const int r = poll(&p, 1, gap);
    waited += static_cast<int>(Console::coarse_clock_ms() - before);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0 || (p.revents & POLLIN) == 0) return;
    char bytes[64];
    const ssize_t n = read(fd, bytes, sizeof bytes);
    if (n <= 0) return;
    for (ssize_t k = 0; k < n; ++k) {
      if (bytes[k] == '\r' || bytes[k] == '\n') {
        tcflush(fd, TCIFLUSH);
        return;
      }
    }
    // A burst of input counts against the limit even when the clock is coarse.
    waited += 10;
  }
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
    // The rest of an escape sequence, or of a word typed as the answer,
    // would otherwise reach the next reader.
    if (n == 1) drain_typed_ahead(fd);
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

// Writes `text` to `fd`, giving up on an error.
void write_text(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

// The controlling terminal for showing a question, when the answer comes
// from a terminal that `out` does not write to; -1 otherwise (also when
// the process has no controlling terminal).
int question_terminal(const Console& out, int input_fd) {
  if (!isatty(input_fd) || (out.fd() >= 0 && isatty(out.fd()))) return -1;
  int fd;
  do {
    fd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

bool ask_question(Console& out, const Answers& answers, std::string_view question) {
  out << question;
  if (answers.assume_yes) {
    out << '\n';
    return true;
  }
  const int terminal = question_terminal(out, answers.input_fd);
  if (terminal < 0) return ask_yes_no(out, answers.input_fd);
  out.flush();
  write_text(terminal, question);
  const bool yes = ask_yes_no(out, answers.input_fd);
  write_text(terminal, "\n");
  close(terminal);
  return yes;
}

bool ask_yes_no(Console& out, int input_fd) {
  out.flush();
  const int key = isatty(input_fd) ? read_raw_key(input_fd) : read_plain_key(input_fd);
  out << '\n';
  return key == 'y' || key == 'Y';
}

}  // namespace triemill
