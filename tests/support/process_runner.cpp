/*
 * Starts programs as child processes and collects their output and exit code, over pipes or on a
 * pseudo-terminal. With pipes, start_program() forks and returns the open ends, read_for() may be
 * called any number of times to exchange data, and finish_program() must come last, since it ends
 * the input and reaps the child; run_program() does it all in one go. The StartedProgram carries
 * the state between these calls: the descriptors still open, how much input has been written and
 * the output so far. run_on_terminal() has its own loop, which answers questions as they appear.
 */
#include "process_runner.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>

#include "test_files.h"

namespace triemill::testing {
namespace {

// The pointers lead into `storage`, which must outlive the argv and stay unchanged. They are taken
// only once it is full, as growing it could move the strings.
std::vector<char*> make_argv(const std::string& program, const std::vector<std::string>& args,
                             std::vector<std::string>& storage) {
  storage.clear();
  storage.push_back(program);
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  return argv;
}

int decode_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // Follows the shell's convention: a program ended by SIGKILL, signal 9, gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

[[noreturn]] void child_fail(const char* what) {
  // Taken before the first write, which could change errno.
  const char* msg = strerror(errno);
  (void)!write(2, what, strlen(what));
  (void)!write(2, ": ", 2);
  (void)!write(2, msg, strlen(msg));
  (void)!write(2, "\n", 1);
  // Not exit(), which would run the parent's exit handlers and flush its copied stdio buffers a
  // second time.
  _exit(127);
}

}  // namespace

StartedProgram start_program(const std::string& program, const std::vector<std::string>& args,
                             const RunOptions& options) {
  std::vector<std::string> storage;
  std::vector<char*> argv = make_argv(program, args, storage);
  StartedProgram started;
  int in_pipe[2] = {-1, -1}, out_pipe[2], err_pipe[2];
  // Close-on-exec, so that a program started meanwhile from another thread
  // keeps none of them open (dup2 clears it on 0, 1 and 2).
  if (options.input && pipe2(in_pipe, O_CLOEXEC) != 0) return started;
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) return started;

  // Looked up before the fork, because getpwnam() may need a lock that another thread held at that
  // moment. A missing user is reported by the child.
  struct passwd* pw = options.run_as ? getpwnam(options.run_as->c_str()) : nullptr;
  const pid_t pid = fork();
  if (pid == 0) {
    if (options.input) {
      dup2(in_pipe[0], 0);
    } else {
      // Without input the program reads an immediate end of file, not the test's own standard
      // input.
      int devnull = open("/dev/null", O_RDONLY);
      dup2(devnull, 0);
      close(devnull);
    }
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) child_fail("chdir");
    if (options.file_size_limit) {
      // An ignored signal stays ignored across execv(), so a write past the limit fails with EFBIG
      // instead of ending the program.
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit rl;
      rl.rlim_cur = rl.rlim_max = static_cast<rlim_t>(*options.file_size_limit);
      if (setrlimit(RLIMIT_FSIZE, &rl) != 0) child_fail("setrlimit");
    }
    if (options.address_space_limit) {
      struct rlimit rl;
      rl.rlim_cur = rl.rlim_max = static_cast<rlim_t>(*options.address_space_limit);
      if (setrlimit(RLIMIT_AS, &rl) != 0) child_fail("setrlimit");
    }
    if (options.run_as) {
      if (pw == nullptr) child_fail("getpwnam");
      // The order matters: after setuid() the process may no longer change its groups.
      if (setgroups(0, nullptr) != 0 || setgid(pw->pw_gid) != 0 || setuid(pw->pw_uid) != 0) {
        child_fail("setuid");
      }
    }
    execv(program.c_str(), argv.data());
    child_fail("execv");
  }

  // The parent must drop its copies of the write ends, or reading would never come to an end of
  // file.
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (options.input) close(in_pipe[0]);
  started.pid = pid;
  started.in_fd = options.input ? in_pipe[1] : -1;
  started.out_fd = out_pipe[0];
  started.err_fd = err_pipe[0];
  if (options.input) started.input = *options.input;
  return started;
}

namespace {

// Moves what the program has printed (and as much of its input as it
// takes) for up to `timeout_ms` (-1: until its output ends), or until
// `stop` is true.
void pump(StartedProgram& p, int timeout_ms, const std::function<bool()>& stop) {
  // The input never blocks this loop: a program that answers while it
  // reads would otherwise wait for its output to be read.
  if (p.in_fd >= 0) fcntl(p.in_fd, F_SETFL, fcntl(p.in_fd, F_GETFL) | O_NONBLOCK);
  // With nothing left to write the loop below does not poll the input, so it has to be closed here
  // for the program to see its end.
  if (p.in_fd >= 0 && p.written == p.input.size() && p.close_input) {
    close(p.in_fd);
    p.in_fd = -1;
  }
  // Writing to a program that has gone then fails with EPIPE instead of ending the test process.
  signal(SIGPIPE, SIG_IGN);
  while (p.out_fd >= 0 || p.err_fd >= 0) {
    if (stop && stop()) return;
    struct pollfd fds[3];
    int n = 0;
    if (p.out_fd >= 0) fds[n++] = {p.out_fd, POLLIN, 0};
    if (p.err_fd >= 0) fds[n++] = {p.err_fd, POLLIN, 0};
    // Polled only while bytes remain; an idle pipe is always writable and would keep poll() from
    // waiting.
    if (p.in_fd >= 0 && p.written < p.input.size()) fds[n++] = {p.in_fd, POLLOUT, 0};
    const int ready = poll(fds, static_cast<nfds_t>(n), timeout_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // The timeout covers one wait, not the whole call, so a program that keeps printing starts it
    // afresh.
    if (ready == 0) return;
    for (int i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == p.in_fd) {
        ssize_t w = write(p.in_fd, p.input.data() + p.written, p.input.size() - p.written);
        if (w > 0) p.written += static_cast<std::size_t>(w);
        // On an error such as EPIPE the rest of the input is dropped, but the output is still read
        // to its end.
        if ((w < 0 && errno != EAGAIN) || (p.written == p.input.size() && p.close_input)) {
          close(p.in_fd);
          p.in_fd = -1;
        }
        continue;
      }
      char buf[65536];
      // Also reached when only a hang-up is reported; the read then returns 0 and the descriptor
      // is closed.
      ssize_t r = read(fds[i].fd, buf, sizeof buf);
      std::string& target = fds[i].fd == p.out_fd ? p.result.out : p.result.err;
      if (r > 0) {
        target.append(buf, static_cast<std::size_t>(r));
      } else {
        close(fds[i].fd);
        (fds[i].fd == p.out_fd ? p.out_fd : p.err_fd) = -1;
      }
    }
  }
}

}  // namespace

void read_for(StartedProgram& p, int timeout_ms, const std::function<bool()>& stop) {
  pump(p, timeout_ms, stop);
}

RunResult finish_program(StartedProgram& p, const std::string& more_input) {
  p.input += more_input;
  // Set before pump(), which closes the input once the last byte is written.
  p.close_input = true;
  pump(p, -1, nullptr);
  // Still open if the output ended before the program had taken all its input.
  if (p.in_fd >= 0) close(p.in_fd);
  p.in_fd = -1;
  int status = 0;
  // Waiting comes after the output is drained; the other way round, a program blocked on a full
  // pipe would never exit.
  while (waitpid(p.pid, &status, 0) < 0 && errno == EINTR) {
  }
  p.result.exit_code = decode_status(status);
  return p.result;
}

RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const RunOptions& options) {
  StartedProgram p = start_program(program, args, options);
  if (p.pid < 0) return {};
  return finish_program(p);
}

TerminalRun run_on_terminal(const std::string& program, const std::vector<std::string>& args,
                            const std::string& cwd, const std::string& keys) {
  TerminalOptions options;
  // Each character becomes the answer to one question: "yn" answers the first with y and the
  // second with n.
  for (char key : keys) options.answers.emplace_back(1, key);
  return run_on_terminal(program, args, cwd, options);
}

TerminalRun run_on_terminal(const std::string& program, const std::vector<std::string>& args,
                            const std::string& cwd, const TerminalOptions& options) {
  std::vector<std::string> storage;
  std::vector<char*> argv = make_argv(program, args, storage);
  TerminalRun run;
  // The settings are read before the child starts, so that a child that
  // switches to raw mode at once cannot race the reading.
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return run;
  struct termios before;
  const bool have_before = tcgetattr(slave, &before) == 0;
  const pid_t pid = fork();
  if (pid < 0) {
    close(master);
    close(slave);
    return run;
  }
  if (pid == 0) {
    close(master);
    // Starts a new session with the slave as its controlling terminal and as descriptors 0, 1 and
    // 2. The output file below must therefore come after it.
    if (login_tty(slave) != 0) child_fail("login_tty");
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) child_fail("chdir");
    if (!options.output_file.empty()) {
      const int fd = open(options.output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      if (fd < 0 || dup2(fd, 1) < 0 || (options.errors_to_file && dup2(fd, 2) < 0)) {
        child_fail("output file");
      }
      close(fd);
    }
    execv(program.c_str(), argv.data());
    child_fail("execv");
  }
  // While the parent held the slave open, the read below would not fail when the child ends.
  close(slave);
  std::size_t next_key = 0;
  std::size_t scanned = 0;
  for (;;) {
    struct pollfd fd = {master, POLLIN, 0};
    // Ten seconds without output count as a hang; each piece of output starts the wait again.
    int p = poll(&fd, 1, 10000);
    if (p <= 0) {
      // A hang shows as a missing result, and the program waiting for a
      // key that never comes is ended.
      kill(pid, SIGKILL);
      break;
    }
    char buf[65536];
    ssize_t r = read(master, buf, sizeof buf);
    if (r <= 0) break;  // EIO once the child has closed the terminal
    run.result.out.append(buf, static_cast<std::size_t>(r));
    // A question line ends in "(y/n)?" and the terminal's CR LF.
    for (std::size_t at; (at = run.result.out.find("(y/n)?\r\n", scanned)) != std::string::npos;) {
      // Moves past a question only once it is found, so none is counted twice and one split
      // between two reads is still matched.
      scanned = at + 1;
      ++run.questions;
      if (next_key < options.answers.size()) {
        // Wait until the program has put the terminal in raw mode, so that
        // the key is neither echoed nor held by the line discipline.
        for (int tries = 0; tries < 600; ++tries) {
          struct termios now;
          // The master shows the settings the program made on the slave. After 600 tries 5 ms
          // apart, about 3 seconds, the answer is sent anyway.
          if (tcgetattr(master, &now) == 0 && (now.c_lflag & ICANON) == 0) break;
          usleep(5000);
        }
        const std::string& answer = options.answers[next_key++];
        for (std::size_t k = 0; k < answer.size(); ++k) {
          // With a gap set, the bytes of one answer go out one by one with a pause between them;
          // otherwise the answer is one write.
          if (options.keystroke_gap_ms > 0 && k > 0) usleep(options.keystroke_gap_ms * 1000);
          if (options.keystroke_gap_ms > 0) {
            (void)!write(master, &answer[k], 1);
          }
        }
        if (options.keystroke_gap_ms == 0) (void)!write(master, answer.data(), answer.size());
      }
    }
  }
  struct termios after;
  // Asked through the master, as the slave is closed here. Control flags and line speeds are not
  // compared.
  run.terminal_restored = have_before && tcgetattr(master, &after) == 0 &&
                          after.c_lflag == before.c_lflag && after.c_iflag == before.c_iflag &&
                          after.c_oflag == before.c_oflag &&
                          std::memcmp(after.c_cc, before.c_cc, sizeof after.c_cc) == 0;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  close(master);
  run.result.exit_code = decode_status(status);
  return run;
}

const std::string& triemill_for_any_user() {
  // Both statics are set up on the first call, so later calls share one copy. The directory comes
  // first because the lambda uses it.
  static TempDir dir;
  static const std::string path = [] {
    const std::string copy = dir.file("triemill");
    // The modes set below let other users enter the directory and run the copy, which run_as
    // needs.
    std::filesystem::copy_file(TRIEMILL_BINARY, copy);
    ::chmod(dir.path().c_str(), 0755);
    ::chmod(copy.c_str(), 0755);
    return copy;
  }();
  return path;
}

}  // namespace triemill::testing
