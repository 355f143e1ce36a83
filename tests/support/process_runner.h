// Runs a built program as a child process, in a given directory, with
// given input, and captures everything it prints.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace triemill::testing {

struct RunResult {
  int exit_code = -1;  // the exit status, or 128 + signal number
  std::string out;     // standard output (and, on a terminal, all it printed)
  std::string err;     // standard error (not on a terminal)
};

struct RunOptions {
  std::string cwd;                          // working directory ("" = inherit)
  std::optional<std::string> input;         // bytes on standard input; none = /dev/null
  std::optional<long> file_size_limit;      // RLIMIT_FSIZE in bytes, SIGXFSZ ignored
  std::optional<long> address_space_limit;  // RLIMIT_AS in bytes (not under
                                            // the address sanitizer)
  std::optional<std::string> run_as;        // user name to run as (needs root)
};

// A copy of the compiler in a folder that any user may enter, for runs as
// another user (RunOptions::run_as): the build tree may lie in a folder
// that user cannot enter. Made once.
const std::string& triemill_for_any_user();

// Runs `program` with `args` (argv[0] is `program`) and waits for it.
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const RunOptions& options = {});

// A program started and not yet waited for: its standard input (a pipe
// when RunOptions::input is set, which it is given first) and its outputs.
struct StartedProgram {
  pid_t pid = -1;
  int in_fd = -1;
  int out_fd = -1;
  int err_fd = -1;
  std::string input;         // what it is given on standard input
  std::size_t written = 0;   // how much of it it has taken
  bool close_input = false;  // standard input ends once `input` is taken
  RunResult result;          // what it printed so far
};

StartedProgram start_program(const std::string& program, const std::vector<std::string>& args,
                             const RunOptions& options = {});

// Collects what the program prints for up to `timeout_ms`, or until
// `stop` (when given) returns true; standard input stays open.
void read_for(StartedProgram& program, int timeout_ms, const std::function<bool()>& stop = nullptr);

// Gives the program `more_input`, ends its standard input, collects all
// it prints and waits for it to exit.
RunResult finish_program(StartedProgram& program, const std::string& more_input = "");

// Runs `program` on a pseudo-terminal. Each time the output so far ends with
// one of the questions (a line ending in "(y/n)?\n"), the next byte of
// `keys` is typed. `terminal_restored` reports whether the terminal's
// settings at exit equal those it had at the start.
struct TerminalRun {
  RunResult result;
  bool terminal_restored = false;
  int questions = 0;
};
TerminalRun run_on_terminal(const std::string& program, const std::vector<std::string>& args,
                            const std::string& cwd, const std::string& keys);

// The same with more control: the whole answer typed at each question (in
// turn), optionally a byte at a time with a pause between the bytes; and
// standard output, or standard output and error, sent to a file while
// standard input stays the terminal, which remains the program's
// controlling terminal.
struct TerminalOptions {
  std::vector<std::string> answers;
  int keystroke_gap_ms = 0;
  std::string output_file;      // "" = the terminal
  bool errors_to_file = false;  // standard error to output_file too
};
TerminalRun run_on_terminal(const std::string& program, const std::vector<std::string>& args,
                            const std::string& cwd, const TerminalOptions& options);

}  // namespace triemill::testing
