// The body of every libFuzzer target here: the input goes to the target's
// check, and a fault is printed as "NAME: fault" and ends the run with
// abort(), which libFuzzer reports as a crash and saves as an artifact.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace triemill::fuzz {

inline int run_check(const char* name, std::string (*check)(std::string_view),
                     const std::uint8_t* data, std::size_t size) {
  const std::string why = check(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!why.empty()) {
    std::fprintf(stderr, "%s: %s\n", name, why.c_str());
    std::abort();
  }
  return 0;
}

}  // namespace triemill::fuzz
