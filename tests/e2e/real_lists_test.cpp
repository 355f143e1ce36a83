// Debian's word lists compiled with and without compression: every word
// the list stores can be spelled along the trie file, and the file spells
// no other. The lists are UTF-8: their accented letters are stored byte
// by byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "process_runner.h"
#include "reading_rules.h"
#include "test_files.h"
#include "trie_walker.h"

namespace triemill::testing {
namespace {

// The parameter is a file name under /usr/share/dict, so each list runs as a test of its own.
class RealLists : public ::testing::TestWithParam<const char*> {};

TEST_P(RealLists, EveryStoredWordAndNoOtherIsSpelled) {
  const std::string path = std::string("/usr/share/dict/") + GetParam();
  if (!file_exists(path)) {
    // Both macros return from the test: with CI set in the environment a missing list is a
    // failure, elsewhere the test is skipped.
    if (std::getenv("CI") != nullptr) FAIL() << path << " is missing";
    GTEST_SKIP() << path << " is not installed";
  }
  const std::string text = read_file(path);
  const std::set<std::string> expected = words_by_reading_rules(text);
  // Guards against an empty or cut-off list, with which the comparisons below would prove little.
  ASSERT_GT(expected.size(), 50000u);
  for (const char* sw : {"", "-o"}) {
    TempDir dir;
    write_file(dir.file("list.DIC"), text);
    std::vector<std::string> args = {"list"};
    // The empty string stands for a run without a switch; pushed, it would reach the program as an
    // empty argument.
    if (*sw != '\0') args.push_back(sw);
    const RunResult r = run_program(TRIEMILL_BINARY, args, {.cwd = dir.path()});
    ASSERT_EQ(r.exit_code, 0) << sw << r.out.substr(r.out.size() > 400 ? r.out.size() - 400 : 0);
    EXPECT_EQ(r.out.find("Problem"), std::string::npos) << sw;
    EXPECT_EQ(r.out.substr(r.out.size() - 6), "Done.\n") << sw;
    EXPECT_FALSE(file_exists(dir.file("list.TR$"))) << sw;
    const std::string trie = read_file(dir.file("list.TRI"));
    std::size_t missing = 0;
    for (const std::string& w : expected) {
      // The count goes up only for a word not found, and past the fifth no more are printed, so a
      // broken trie doesn't flood the log.
      if (!trie_contains(trie, w) && ++missing <= 5) ADD_FAILURE() << sw << " not spelled: " << w;
    }
    EXPECT_EQ(missing, 0u) << sw;
    bool ok = false;
    // The lookups above can't notice surplus words; listing the whole trie and comparing the sets
    // does.
    const std::set<std::string> spelled = trie_words(trie, &ok);
    EXPECT_TRUE(ok) << sw;
    EXPECT_TRUE(spelled == expected)
        << sw << ": " << spelled.size() << " words spelled, " << expected.size() << " stored";
  }
}

INSTANTIATE_TEST_SUITE_P(Debian, RealLists,
                         ::testing::Values("american-english", "british-english", "spanish",
                                           "italian"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           // GoogleTest takes only letters, digits and underscores in these names:
                           // american-english becomes american_english.
                           std::string n = info.param;
                           for (char& c : n) {
                             if (c == '-') c = '_';
                           }
                           return n;
                         });

}  // namespace
}  // namespace triemill::testing
