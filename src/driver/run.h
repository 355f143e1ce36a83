// The run sequence of the compiler: command line, banner, locks, user list,
// file checks and creation, the passes (see driver/compile_passes.h), the
// trie file put in place, exit code.
#pragma once

#include "common/console.h"
#include "common/file_io.h"
#include "driver/arguments.h"

namespace triemill {

// Runs the compiler for the command line `args`, printing its messages to
// `out` (standard output), usage errors and hints to `err` (standard
// error), and reading answers from `input_fd`. Returns the exit code.
// Whatever the outcome, the files on disk are in their final state when it
// returns.
int run_compiler(const Arguments& args, Console& out, Console& err, int input_fd);

// The same on the files of `fs` (files in memory for the fuzzer, write
// faults for the tests).
int run_compiler(const Arguments& args, Console& out, Console& err, int input_fd, FileSystem& fs);

}  // namespace triemill
