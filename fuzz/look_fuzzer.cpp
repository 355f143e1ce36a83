// libFuzzer target: a trie file (any bytes, or compiled from a list and
// perhaps damaged), a list and words, and every trielook command on them
// (see look_check.h).
#include "fuzz_target.h"
#include "look_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return triemill::fuzz::run_check("look_fuzzer", triemill::fuzz::check_look, data, size);
}
