// The run sequence of the compiler: command line, banner, user list, file
// checks and creation, the passes in their order, statistics, exit code.
#pragma once

#include <string>
#include <vector>

#include "common/console.h"

namespace triemill {

// Runs the compiler for `argv` (program name first), printing to `out` and
// reading answers from `input_fd`. Returns the exit code. Whatever the
// outcome, the files on disk are in their final state when it returns.
int run_compiler(const std::vector<std::string>& argv, Console& out, int input_fd);

}  // namespace triemill
