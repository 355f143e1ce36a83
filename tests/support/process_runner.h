// Runs a built program as a child process, in a given directory, with
// given input, and captures everything it prints.
#pragma once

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
  std::string cwd;                     // working directory ("" = inherit)
  std::optional<std::string> input;    // bytes on standard input; none = /dev/null
  std::optional<long> file_size_limit; // RLIMIT_FSIZE in bytes, SIGXFSZ ignored
  std::optional<long> address_space_limit;  // RLIMIT_AS in bytes (not under
                                           // the address sanitizer)
  std::optional<std::string> run_as;   // user name to run as (needs root)
};

// Runs `program` with `args` (argv[0] is `program`) and waits for it.
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const RunOptions& options = {});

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
  std::string output_file;     // "" = the terminal
  bool errors_to_file = false; // standard error to output_file too
};
TerminalRun run_on_terminal(const std::string& program, const std::vector<std::string>& args,
                            const std::string& cwd, const TerminalOptions& options);

}  // namespace triemill::testing
