// triemill: compiles BASE.DIC into the letter-trie file BASE.TRI.
#include <csignal>
#include <string>
#include <vector>

#include "common/console.h"
#include "driver/run.h"

int main(int argc, char** argv) {
  // A file-size limit must end in a write error that is reported, not in
  // a silent kill.
  std::signal(SIGXFSZ, SIG_IGN);
  std::vector<std::string> args(argv, argv + argc);
  triemill::Console out(1);
  const int code = triemill::run_compiler(args, out, 0);
  out.flush();
  return code;
}
