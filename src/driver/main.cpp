// triemill: compiles BASE.DIC into the letter-trie file BASE.TRI.
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/error_echo.h"
#include "driver/arguments.h"
#include "driver/compile_passes.h"
#include "driver/run.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv, argv + argc);
  const triemill::Arguments arguments = triemill::parse_arguments(args);
  // A file-size limit must end in a write error that is reported, not in
  // a silent kill.
  std::signal(SIGXFSZ, SIG_IGN);
  // Nor may an output pipe whose reader has gone kill the run half-way,
  // with the trie file truncated: the messages are lost, the run goes on.
  std::signal(SIGPIPE, SIG_IGN);
  triemill::configure_allocator();
  triemill::Console out(1), err(2);
  // A slow terminal is not flooded with progress lines; a file or a pipe
  // gets every byte.
  if (isatty(1)) out.set_coalescing(true);
  // Into a file or a pipe the messages may go unread (`> log`): why a run
  // stopped is said on standard error too.
  triemill::ErrorEcho echo([&err](std::string_view line) {
    err << "triemill: " << line << '\n';
    err.flush();
  });
  if (!isatty(1)) out.set_echo(&echo);
  const int code = triemill::run_compiler(arguments, out, err, 0);
  // Messages that could not be written must not pass for a clean run.
  if (!out.flush() && code == 0) {
    static constexpr char kLost[] = "triemill: cannot write to standard output\n";
    (void)!write(2, kLost, sizeof kLost - 1);
    return 1;
  }
  return code;
}
