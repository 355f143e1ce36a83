// libFuzzer target: a byte choosing the run, then a word list in UTF-8 (or
// not) compiled with --encoding (see encoding_check.h).
#include "encoding_check.h"
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return triemill::fuzz::run_check("encoding_fuzzer", triemill::fuzz::check_encoding, data, size);
}
