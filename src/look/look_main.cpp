// trielook: looks words up in a trie file, lists it, checks it against
// its word list.
#include <string>
#include <vector>

#include "common/console.h"
#include "look/look_command.h"
#include "look/look_exit.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  triemill::Console out(1);
  triemill::Console err(2);
  int code = triemill::look::run_trielook(args, out, err, 0);
  if (!out.flush()) {
    err << "trielook: cannot write standard output\n";
    code = triemill::look::kLookError;
  }
  err.flush();
  return code;
}
