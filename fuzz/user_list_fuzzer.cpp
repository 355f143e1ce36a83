// libFuzzer target: a main list, a user list and a journal, any of them
// missing or damaged, and one run on them (see user_list_check.h).
#include "fuzz_target.h"
#include "user_list_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return triemill::fuzz::run_check("user_list_fuzzer", triemill::fuzz::check_user_list, data, size);
}
