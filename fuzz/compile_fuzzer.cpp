// libFuzzer target: any bytes as a word list. Every input is compiled with
// and without -o, and with --large -o, on files in memory, and the trie
// files are walked to check that they spell exactly the stored words (see
// compile_check.h).
#include "compile_check.h"
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return triemill::fuzz::run_check("compile_fuzzer", triemill::fuzz::check_compile, data, size);
}
