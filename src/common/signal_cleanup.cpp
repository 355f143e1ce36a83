#include "common/signal_cleanup.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace triemill {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// What the handler reads: only a flag and a buffer filled before the flag
// is set.
volatile sig_atomic_t armed = 0;
char armed_path[PATH_MAX];
bool installed = false;

extern "C" void remove_and_end(int sig) {
  if (armed) (void)::unlink(armed_path);
  // Only now does the signal get its default action back: raised again,
  // it stays blocked while the handler runs and ends the run as soon as
  // the handler returns. (Resetting it as the handler is entered, with
  // SA_RESETHAND, would let a second signal sent at once, as `timeout`
  // and service managers send one to the process and one to its group,
  // end the run before the handler had removed the file.)
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  (void)::sigaction(sig, &fallback, nullptr);
  (void)::raise(sig);
}

bool install_handlers() {
  struct sigaction action {};
  action.sa_handler = remove_and_end;
  action.sa_flags = 0;
  // Every signal handled here waits while the handler runs.
  sigemptyset(&action.sa_mask);
  for (int sig : kSignals) sigaddset(&action.sa_mask, sig);
  for (int sig : kSignals) {
    struct sigaction previous {};
    if (::sigaction(sig, nullptr, &previous) != 0) return false;
    if (previous.sa_handler == SIG_IGN) continue;
    if (::sigaction(sig, &action, nullptr) != 0) return false;
  }
  return true;
}

}  // namespace

bool remove_on_signal(const std::string& path) {
  armed = 0;
  if (path.size() >= sizeof armed_path) return false;
  if (!installed) {
    if (!install_handlers()) return false;
    installed = true;
  }
  std::memcpy(armed_path, path.c_str(), path.size() + 1);
  armed = 1;
  return true;
}

void forget_remove_on_signal() { armed = 0; }

}  // namespace triemill
