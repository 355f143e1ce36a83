// A whole run of the compiler on files in memory, as the fuzz checks make
// it: the command line, no input for the questions, and what it said.
#pragma once

#include <string>
#include <vector>

#include "common/console.h"
#include "driver/arguments.h"
#include "driver/run.h"
#include "memory_files.h"

namespace triemill::fuzz {

struct MemoryRun {
  int code = -1;
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs the compiler with `argv` (program name first) on `files`.
inline MemoryRun run_on_files(testing::MemoryFiles& files, const std::vector<std::string>& argv) {
  Console out(-1), err(-1);
  MemoryRun run;
  run.code = run_compiler(parse_arguments(argv), out, err, -1, files);
  run.out = out.captured();
  run.err = err.captured();
  return run;
}

}  // namespace triemill::fuzz
