// libFuzzer target: any bytes as a word list. Every input is compiled with
// and without -o, in-process and through the whole run with files, and the
// trie files are walked to check that they spell exactly the stored words
// (see compile_check.h). A fault is printed and ends the run with abort(),
// which libFuzzer reports as a crash and saves as an artifact.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "compile_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string why =
      triemill::fuzz::check_compile(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!why.empty()) {
    std::fprintf(stderr, "compile_fuzzer: %s\n", why.c_str());
    std::abort();
  }
  return 0;
}
