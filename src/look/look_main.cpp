// trielook: looks words up in a trie file, lists, measures and draws it,
// checks it against its word list, and finds the words of texts it does
// not hold.
#include <new>
#include <string>
#include <vector>

#include "common/console.h"
#include "look/look_command.h"
#include "look/look_exit.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  triemill::Console out(1);
  triemill::Console err(2);
  int code = triemill::look::kLookError;
  try {
    code = triemill::look::run_trielook(args, out, err, 0);
  } catch (const std::bad_alloc&) {
    // A trie file, word list or text that does not fit in memory.
    err << "trielook: not enough memory\n";
  }
  if (!out.flush()) {
    err << "trielook: cannot write standard output\n";
    code = triemill::look::kLookError;
  }
  err.flush();
  return code;
}
