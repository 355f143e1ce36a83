// The compiler's banner as the end-to-end tests see it.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace triemill::testing {

// The banner's first line; lines 2 and 3 are free text.
inline const std::string kBanner1 = "TRIEMILL 1.0 - Dictionary compiler for Quillpad\n";

// The output after the banner and its empty line (its first line checked).
inline std::string after_banner(const std::string& out) {
  EXPECT_EQ(out.compare(0, kBanner1.size(), kBanner1), 0) << out;
  const std::size_t end = out.find("\n\n");
  return end == std::string::npos ? out : out.substr(end + 2);
}

}  // namespace triemill::testing
