// trielook as a callable: runs one command line and reports through two
// consoles, so that tests can run it in-process.
#pragma once

#include <string>
#include <vector>

#include "common/console.h"

namespace triemill::look {

// Runs the trielook command line `argv` (see look_arguments.h). Results go
// to `out`; errors go to `err` as one line "trielook: FILE: what", usage
// errors as one line with a hint. `input_fd` is standard input: the words
// to look up or to suggest for when the command line gives none, and the
// text of --unknown ("-", or no TEXT). Returns the exit code (look_exit.h).
int run_trielook(const std::vector<std::string>& argv, Console& out, Console& err, int input_fd);

}  // namespace triemill::look
