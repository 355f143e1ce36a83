// The compiler end to end on small word lists: exact output, exact trie
// bytes, exit codes and the files left on disk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "process_runner.h"
#include "test_files.h"
#include "trie_walker.h"

namespace triemill::testing {
namespace {

const std::string kBanner1 = "TRIEMILL 1.0 - Dictionary compiler for Quillpad\n";

// The output after the banner (its first line checked, lines 2-3 free).
std::string after_banner(const std::string& out) {
  EXPECT_EQ(out.compare(0, kBanner1.size(), kBanner1), 0) << out;
  const std::size_t end = out.find("\n\n");
  return end == std::string::npos ? out : out.substr(end + 2);
}

std::string bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

TEST(Compile, BatCatWithCompressionPrintsEveryLine) {
  TempDir dir;
  write_file(dir.file("d.DIC"), "bat\ncat\n");
  RunResult r = run_program(TRIEMILL_BINARY, {"d", "-o"}, {.cwd = dir.path()});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(after_banner(r.out),
            "Creating trie structure...\n"
            "0 words processed (3 units)\r"
            " 2 words processed (6 units allocated)\n"
            "Compressing trie...\n"
            " Processing unit 1 (2%)\r Processing unit 2 (11%)\r Processing unit 3 (25%)\r"
            " Processing unit 4 (44%)\r Processing unit 5 (69%)\r"
            " Compression reduced 1 sub-tries\n"
            " (0 hashing conflicts)\n"
            "Sorting trie...\n"
            "0 of 6 sorted\r"
            " 5 units left after compression and sort.\n"
            "Updating links...\n"
            "0 of 5\r"
            "                  \r"
            "Done.\n");
  EXPECT_EQ(read_file(dir.file("d.TRI")),
            bytes({0x62, 0, 3, 0, 0x61, 0, 0, 0, 0x74, 0x30, 0, 0, 0x63, 0, 0, 0, 0, 0x20, 1, 0}));
  EXPECT_FALSE(file_exists(dir.file("d.TR$")));
}

}  // namespace
}  // namespace triemill::testing
