// The fuzz targets' checks in the ordinary test build: every seed and every
// input a fuzzer once found to fail is run again through its target's
// check, and the trie file checker itself is shown to catch damaged files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "compile_check.h"
#include "encoding_check.h"
#include "look_check.h"
#include "test_files.h"
#include "user_list_check.h"

namespace triemill::fuzz {
namespace {

std::vector<std::filesystem::path> inputs_in(const std::string& dir) {
  std::vector<std::filesystem::path> files;
  if (!std::filesystem::is_directory(dir)) return files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.is_regular_file() && entry.path().filename() != "README.md")
      files.push_back(entry.path());
  }
  return files;
}

// Each target's seeds and saved regressions, with its check.
struct Inputs {
  const char* dir;
  std::string (*check)(std::string_view);
  std::size_t least;  // the fewest inputs the directory must hold
};

class FuzzInputs : public ::testing::TestWithParam<Inputs> {};

TEST_P(FuzzInputs, HoldTheTargetsProperty) {
  const Inputs& in = GetParam();
  const std::vector<std::filesystem::path> files =
      inputs_in(std::string(TRIEMILL_FUZZ_DIR) + "/" + in.dir);
  if (in.least > 0) {
    EXPECT_GE(files.size(), in.least) << in.dir;
  }
  for (const auto& file : files) {
    EXPECT_EQ(in.check(triemill::testing::read_file(file.string())), "") << file;
  }
}

INSTANTIATE_TEST_SUITE_P(Dirs, FuzzInputs,
                         ::testing::Values(Inputs{"corpus", check_compile, 10},
                                           Inputs{"regressions", check_compile, 0},
                                           Inputs{"corpus-encoding", check_encoding, 10},
                                           Inputs{"regressions-encoding", check_encoding, 0},
                                           Inputs{"corpus-user-list", check_user_list, 10},
                                           Inputs{"regressions-user-list", check_user_list, 0},
                                           Inputs{"corpus-look", check_look, 8},
                                           Inputs{"regressions-look", check_look, 0}),
                         [](const ::testing::TestParamInfo<Inputs>& info) {
                           std::string name = info.param.dir;
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

std::string bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

// bat, cat compiled with -o: five records, the last a jump to record 1.
const std::string kBatCat =
    bytes({0x62, 0, 3, 0, 0x61, 0, 0, 0, 0x74, 0x30, 0, 0, 0x63, 0, 0, 0, 0, 0x20, 1, 0});

struct DamagedCase {
  const char* name;
  std::string file;
  std::set<std::string> words;
  std::string fault;  // the start of the checker's message; "" = accepted
};

TEST(TrieFileCheck, AcceptsGoodFilesAndNamesEachFault) {
  const std::vector<DamagedCase> cases = {
      {"good", kBatCat, {"bat", "cat"}, ""},
      {"word missing", kBatCat, {"bat", "cat", "cot"}, "stored word \"cot\" missing"},
      {"word extra", kBatCat, {"bat"}, "word \"cat\" in the trie file"},
      {"partial record", kBatCat.substr(0, 7), {"ba"}, "trie file of 7 bytes"},
      {"link past end",
       bytes({0x61, 0, 0, 0, 0x62, 0x30, 9, 0}),
       {"ab"},
       "link past the end at record 1"},
      {"child past end",
       bytes({0x61, 0, 0, 0, 0x62, 0x10, 0, 0}),
       {"ab"},
       "child chain past the end"},
      {"unreachable",
       bytes({0x61, 0, 0, 0, 0x62, 0x30, 0, 0, 0x63, 0x30, 0, 0}),
       {"ab"},
       "record 2 cannot"},
      {"jump ends a word",
       bytes({0x61, 0, 0, 0, 0, 0x30, 2, 0, 0x62, 0x30, 0, 0}),
       {"ab"},
       "jump with"},
      {"jump to nothing", bytes({0x61, 0, 0, 0, 0, 0x20, 0, 0}), {}, "jump to nothing"},
      {"high bits", bytes({0x61, 0, 0, 0, 0x62, 0x70, 0, 0}), {"ab"}, "bits 6-7"},
      {"root is a jump", bytes({0, 0x20, 1, 0, 0x62, 0x30, 0, 0}), {"b"}, "record 0 is a jump"},
      // "ac" is walked but cannot be spelled: the first "a" of the chain
      // leads only to "b".
      {"letter twice",
       bytes({0x61, 0, 2, 0, 0x62, 0x30, 0, 0, 0x61, 0, 0, 0, 0x63, 0x30, 0, 0}),
       {"ab", "ac"},
       "a letter twice in the chain from record 0"},
      {"chain in a circle",
       bytes({0x61, 0, 0, 0, 0x62, 0x30, 1, 0}),
       {"ab"},
       "a letter twice in the chain from record 1"},
  };
  for (const DamagedCase& c : cases) {
    const std::string why = check_trie_file(c.file, c.words);
    if (c.fault.empty()) {
      EXPECT_EQ(why, "") << c.name;
    } else {
      EXPECT_EQ(why.rfind(c.fault, 0), 0u) << c.name << ": " << why;
    }
  }
}

}  // namespace
}  // namespace triemill::fuzz
