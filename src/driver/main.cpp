// triemill: compiles BASE.DIC into the letter-trie file BASE.TRI.
#include <csignal>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "common/console.h"
#include "driver/run.h"

namespace {

constexpr std::string_view kVersion = "triemill 1.0\n";

constexpr std::string_view kHelp =
    "Usage: triemill BASE [SWITCH [LEVEL]]\n"
    "       triemill --help | --version\n"
    "\n"
    "Compiles the word list BASE.DIC (one word per line) into the letter-trie\n"
    "file BASE.TRI, using the scratch file BASE.TR$. If BASE.USR exists, offers\n"
    "to append it to BASE.DIC first. BASE is given without extension.\n"
    "\n"
    "SWITCH  compression (sharing of equal sub-tries) is on when the second\n"
    "        character of this argument is a lower-case 'o': -o, /o and xo\n"
    "        all switch it on; -O does not.\n"
    "LEVEL   the second argument is also read as a decimal number (blanks and\n"
    "        one sign first, digits up to the first non-digit, -o reads as 0);\n"
    "        when it gives 0 the third argument is read instead. Not 0: every\n"
    "        unit is listed after compression; above 1: every word is printed\n"
    "        as it is inserted. Only the low 16 bits count.\n"
    "\n"
    "Examples:\n"
    "  triemill english          english.DIC -> english.TRI\n"
    "  triemill english -o       the same, sharing equal sub-tries\n"
    "  triemill english -o 2     compression and level 2\n"
    "  triemill english 1 -o     level 1 only: the third argument is no switch\n"
    "\n"
    "Questions are answered with one key: y or Y for yes, any other for no.\n"
    "Exit codes: 0 done, 1 usage, file or user-decision failure, 2 dictionary\n"
    "too large, 3 link fixup error. See triemill(1).\n";

}  // namespace

int main(int argc, char** argv) {
  // Only as the first argument, where no real base name would stand.
  if (argc >= 2) {
    const std::string_view first = argv[1];
    if (first == "--help" || first == "--version") {
      triemill::Console out(1);
      out << (first == "--help" ? kHelp : kVersion);
      return out.flush() ? 0 : 1;
    }
  }
  // A file-size limit must end in a write error that is reported, not in
  // a silent kill.
  std::signal(SIGXFSZ, SIG_IGN);
  // Nor may an output pipe whose reader has gone kill the run half-way,
  // with the trie file truncated: the messages are lost, the run goes on.
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> args(argv, argv + argc);
  triemill::Console out(1);
  // A slow terminal is not flooded with progress lines; a file or a pipe
  // gets every byte.
  if (isatty(1)) out.set_coalescing(true);
  const int code = triemill::run_compiler(args, out, 0);
  // Messages that could not be written must not pass for a clean run.
  if (!out.flush() && code == 0) {
    static constexpr char kLost[] = "triemill: cannot write to standard output\n";
    (void)!write(2, kLost, sizeof kLost - 1);
    return 1;
  }
  return code;
}
