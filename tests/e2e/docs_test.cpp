// The programs document and install themselves: --help and --version, the
// manual pages render without warnings, an install into a prefix holds
// the programs and their pages, and the uninstall takes them away.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "banner.h"
#include "process_runner.h"
#include "test_files.h"

namespace triemill::testing {
namespace {

bool is_executable_file(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The full path of `program` found along PATH, or "".
std::string find_on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string candidate = dirs.substr(start, end - start) + "/" + program;
    if (end > start && is_executable_file(candidate)) return candidate;
    start = end + 1;
  }
  return "";
}

TEST(HelpAndVersion, PrintToStandardOutputWithoutBannerOrFiles) {
  struct Case {
    std::vector<std::string> args;
    std::string starts_with;
    std::string ends_with;
  };
  const std::vector<Case> cases = {
      {{"--version"}, "triemill 1.0\n", "triemill 1.0\n"},
      {{"--version", "-o", "2"}, "triemill 1.0\n", "triemill 1.0\n"},
      {{"--help"}, "Usage: triemill [OPTION...] BASE [SWITCH [LEVEL]]\n", "See triemill(1).\n"},
      {{"--help", "-o"},
       "Usage: triemill [OPTION...] BASE [SWITCH [LEVEL]]\n",
       "See triemill(1).\n"},
      {{"--large", "--help", "d"},
       "Usage: triemill [OPTION...] BASE [SWITCH [LEVEL]]\n",
       "See triemill(1).\n"},
  };
  for (const Case& c : cases) {
    const std::string& first = c.args[0];
    // Files that a run with this base name would read, ask about or make.
    TempDir dir;
    write_file(dir.file(first + ".DIC"), "bat\ncat\n");
    write_file(dir.file(first + ".USR"), "dog\n");
    write_file(dir.file(first + ".TRI"), "old");
    const auto before = directory_contents(dir.path());

    const RunResult r = run_program(TRIEMILL_BINARY, c.args, {.cwd = dir.path(), .input = "yy"});
    EXPECT_EQ(r.exit_code, 0) << first;
    EXPECT_EQ(r.err, "") << first;
    EXPECT_EQ(r.out.compare(0, c.starts_with.size(), c.starts_with), 0) << r.out;
    ASSERT_GE(r.out.size(), c.ends_with.size());
    EXPECT_EQ(r.out.substr(r.out.size() - c.ends_with.size()), c.ends_with) << r.out;
    EXPECT_EQ(r.out.find("TRIEMILL 1.0 -"), std::string::npos) << r.out;
    EXPECT_EQ(directory_contents(dir.path()), before) << first;
  }
}

TEST(HelpAndVersion, HelpDescribesTheArgumentRules) {
  const RunResult r = run_program(TRIEMILL_BINARY, {"--help"});
  for (const char* rule :
       {"second\n        character of this argument is a lower-case 'o'", "-O does not",
        "-o reads as 0", "third argument is read instead", "low 16 bits", "y or Y for yes"}) {
    EXPECT_NE(r.out.find(rule), std::string::npos) << rule;
  }
}

TEST(HelpAndVersion, ElsewhereTheArgumentsKeepTheirMeaning) {
  // Not the first argument: a switch without 'o' second and level 0, so
  // the run is the plain compile of d.
  TempDir plain, with_help;
  for (const TempDir* dir : {&plain, &with_help}) write_file(dir->file("d.DIC"), "bat\ncat\n");
  const RunResult expected = run_program(TRIEMILL_BINARY, {"d"}, {.cwd = plain.path()});
  const RunResult r = run_program(TRIEMILL_BINARY, {"d", "--help"}, {.cwd = with_help.path()});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, expected.out);
  EXPECT_EQ(read_file(with_help.file("d.TRI")), read_file(plain.file("d.TRI")));

  // Without two dashes they are base names.
  for (const std::string base : {"-help", "help", "-version"}) {
    TempDir dir;
    const RunResult b = run_program(TRIEMILL_BINARY, {base}, {.cwd = dir.path()});
    EXPECT_EQ(b.exit_code, 1) << base;
    EXPECT_EQ(b.out.compare(0, kBanner1.size(), kBanner1), 0) << b.out;
    const std::string error = "ERROR: Cannot open file '" + base + ".DIC'.\n";
    ASSERT_GE(b.out.size(), error.size());
    EXPECT_EQ(b.out.substr(b.out.size() - error.size()), error) << base;
  }
}

TEST(Options, UnknownOrMalformedOptionStopsBeforeAnyFile) {
  struct Case {
    std::vector<std::string> args;
    std::string first_line;
  };
  const std::vector<Case> cases = {
      {{"--helpx", "d"}, "triemill: unknown option '--helpx'\n"},
      {{"--Version"}, "triemill: unknown option '--Version'\n"},
      {{"--version=", "d", "-o"}, "triemill: option '--version' takes no value\n"},
      {{"--large", "--frobnicate", "d", "-o"}, "triemill: unknown option '--frobnicate'\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_file(dir.file("d.DIC"), "bat\ncat\n");
    write_file(dir.file("d.USR"), "dog\n");
    const auto before = directory_contents(dir.path());
    const RunResult r = run_program(TRIEMILL_BINARY, c.args, {.cwd = dir.path(), .input = "yy"});
    EXPECT_EQ(r.exit_code, 1) << c.first_line;
    EXPECT_EQ(r.out, "") << c.first_line;
    EXPECT_EQ(r.err, c.first_line +
                         "Usage: triemill [OPTION...] BASE [SWITCH [LEVEL]]\n"
                         "Try 'triemill --help' for more information.\n");
    EXPECT_EQ(directory_contents(dir.path()), before) << c.first_line;
  }
}

TEST(Options, DoubleDashEndsTheOptionsForABaseNameWithDashes) {
  TempDir dir;
  write_file(dir.file("--x.DIC"), "bat\ncat\n");
  const RunResult r = run_program(TRIEMILL_BINARY, {"--", "--x", "-o"}, {.cwd = dir.path()});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(read_file(dir.file("--x.TRI")).size(), 20u);
}

TEST(ManualPages, RenderWithoutWarnings) {
  const std::string groff = find_on_path("groff");
  if (groff.empty()) {
    if (std::getenv("CI") != nullptr)
      FAIL() << "groff is not installed (Debian package groff-base)";
    GTEST_SKIP() << "groff is not installed";
  }
  const RunResult version = run_program(TRIEMILL_BINARY, {"--version"});
  const std::string package_version = version.out.substr(0, version.out.find('\n'));
  ASSERT_EQ(package_version, "triemill 1.0");

  for (const std::string page : {"triemill", "trielook", "triemill-hunspell"}) {
    const std::string source = std::string(TRIEMILL_SOURCE_DIR) + "/man/" + page + ".1";
    ASSERT_TRUE(file_exists(source)) << source;
    // Plain text (no escape sequences, no overstriking), every warning on.
    const RunResult r = run_program(groff, {"-man", "-Tutf8", "-ww", "-P-cbou", source});
    EXPECT_EQ(r.exit_code, 0) << page;
    EXPECT_EQ(r.err, "") << page;
    for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "EXIT STATUS", "EXAMPLES"}) {
      const std::string heading = std::string(section).insert(0, 1, '\n') + '\n';
      EXPECT_NE(r.out.find(heading), std::string::npos) << page << " lacks " << section;
    }
    // The page footer names the version the program reports.
    EXPECT_NE(r.out.find(package_version), std::string::npos) << page;
  }
}

// Every file under `dir`, with its path below it; directories end in '/'.
void list_tree(const std::string& dir, const std::string& below, std::vector<std::string>& found) {
  DIR* d = opendir(dir.c_str());
  ASSERT_NE(d, nullptr) << dir;
  while (const dirent* entry = readdir(d)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    const std::string path = dir + "/" + name;
    ASSERT_EQ(lstat(path.c_str(), &st), 0) << path;
    if (S_ISDIR(st.st_mode)) {
      found.push_back(below + name + "/");
      list_tree(path, below + name + "/", found);
    } else {
      found.push_back(below + name);
    }
  }
  closedir(d);
}

TEST(Install, PutsProgramsAndManualPagesUnderThePrefixAndUninstallRemovesThem) {
  TempDir prefix;
  // As a component, so that the manifest of this install does not
  // replace install_manifest.txt, which names the build's real install.
  const RunResult r = run_program(
      TRIEMILL_CMAKE_COMMAND,
      {"--install", TRIEMILL_BUILD_DIR, "--prefix", prefix.path(), "--component", "Unspecified"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;

  std::vector<std::string> programs = {"triemill", "triemill-hunspell"};
#ifdef TRIELOOK_BINARY
  programs.push_back("trielook");
#endif
  for (const std::string& program : programs) {
    const std::string installed = prefix.file("bin/" + program);
    ASSERT_TRUE(is_executable_file(installed)) << installed;
    const RunResult v = run_program(installed, {"--version"});
    EXPECT_EQ(v.exit_code, 0) << program;
    EXPECT_NE(v.out.find("1.0"), std::string::npos) << program << ": " << v.out;
  }
  for (const std::string page : {"triemill.1", "trielook.1", "triemill-hunspell.1"}) {
    const std::string installed = prefix.file("share/man/man1/" + page);
    ASSERT_TRUE(file_exists(installed)) << installed;
    EXPECT_EQ(read_file(installed), read_file(std::string(TRIEMILL_SOURCE_DIR) + "/man/" + page));
  }
  EXPECT_TRUE(file_exists(prefix.file("share/doc/triemill/trie-format.md")));
  // The README's picture, at the place its link names.
  EXPECT_TRUE(file_exists(prefix.file("share/doc/triemill/doc/prefix-example.png")));

  // The installed compiler works from its new place.
  TempDir work;
  write_file(work.file("d.DIC"), "bat\ncat\n");
  const RunResult compile =
      run_program(prefix.file("bin/triemill"), {"d", "-o"}, {.cwd = work.path()});
  EXPECT_EQ(compile.exit_code, 0) << compile.out;
  const std::string expected = {0x62, 0, 3,    0, 0x61, 0, 0, 0,    0x74, 0x30,
                                0,    0, 0x63, 0, 0,    0, 0, 0x20, 1,    0};
  EXPECT_EQ(read_file(work.file("d.TRI")), expected);

  // The uninstall removes what the install put there (a file of someone
  // else's in a shared directory stays), as the target uninstall does
  // with install_manifest.txt.
  write_file(prefix.file("bin/other"), "#!/bin/sh\n");
  const std::string manifest =
      std::string(TRIEMILL_BUILD_DIR) + "/install_manifest_Unspecified.txt";
  const std::string uninstall_script =
      std::string(TRIEMILL_BUILD_DIR) + "/triemill_uninstall.cmake";

  const RunResult removed = run_program(
      TRIEMILL_CMAKE_COMMAND, {"-DTRIEMILL_MANIFEST=" + manifest, "-P", uninstall_script});
  EXPECT_EQ(removed.exit_code, 0) << removed.out << removed.err;
  EXPECT_NE(removed.out.find("-- Removing " + prefix.path() + "/bin/triemill\n"), std::string::npos)
      << removed.out;
  // What is left: the shared directories, empty but for the other file;
  // the package's documentation directory is gone.
  std::vector<std::string> left;
  list_tree(prefix.path(), "", left);
  std::sort(left.begin(), left.end());
  const std::vector<std::string> shared = {"bin/",       "bin/other",  "share/",
                                           "share/doc/", "share/man/", "share/man/man1/"};
  EXPECT_EQ(left, shared);

  // Once more: nothing is there to remove, and that is no failure.
  const RunResult again = run_program(TRIEMILL_CMAKE_COMMAND,
                                      {"-DTRIEMILL_MANIFEST=" + manifest, "-P", uninstall_script});
  EXPECT_EQ(again.exit_code, 0) << again.out << again.err;
  EXPECT_NE(again.out.find("-- Already gone: " + prefix.path() + "/bin/triemill\n"),
            std::string::npos)
      << again.out;

  // No manifest: nothing was installed.
  const RunResult none =
      run_program(TRIEMILL_CMAKE_COMMAND,
                  {"-DTRIEMILL_MANIFEST=" + prefix.file("none.txt"), "-P", uninstall_script});
  EXPECT_NE(none.exit_code, 0);
  EXPECT_NE(none.err.find("Nothing to uninstall"), std::string::npos) << none.err;
}

// The words of `line` from the first after "install -y" up to the first
// "&&" or the end.
std::set<std::string> packages_of(const std::string& line) {
  std::set<std::string> packages;
  const std::size_t at = line.find("install -y");
  if (at == std::string::npos) return packages;
  std::istringstream words(line.substr(at + 10));
  for (std::string word; words >> word && word != "&&";) {
    if (word != "\\") packages.insert(word);
  }
  return packages;
}

TEST(Readme, BeginsWithTheSetUpCommandsThatCiRuns) {
  const std::string readme = read_file(std::string(TRIEMILL_SOURCE_DIR) + "/README.md");
  std::vector<std::string> commands;
  std::istringstream lines(readme);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("    apt-get install -y cmake", 0) == 0) commands.push_back(line);
  }
  ASSERT_GE(commands.size(), 2u);
  // The first builds the programs only, without GoogleTest.
  const std::set<std::string> first = packages_of(commands[0]);
  EXPECT_EQ(first.count("libgtest-dev"), 0u) << commands[0];
  EXPECT_NE(commands[0].find("-DTRIEMILL_TESTS=OFF"), std::string::npos) << commands[0];
  // The second, in the same build directory, must switch the tests on
  // again (the cache keeps OFF), and installs what CI installs.
  EXPECT_NE(commands[1].find("-DTRIEMILL_TESTS=ON"), std::string::npos) << commands[1];
  EXPECT_NE(commands[1].find("ctest --test-dir build"), std::string::npos) << commands[1];
  const std::string ci = read_file(std::string(TRIEMILL_SOURCE_DIR) + "/.ci/run");
  const std::size_t at = ci.find("apt-get install -y");
  ASSERT_NE(at, std::string::npos);
  std::string ci_line;
  for (std::size_t i = at; i < ci.size(); ++i) {
    if (ci[i] == '\n' && (i == 0 || ci[i - 1] != '\\')) break;
    ci_line += ci[i] == '\n' ? ' ' : ci[i];
  }
  EXPECT_EQ(packages_of(commands[1]), packages_of(ci_line));

  // The first screen shows the common path, not the old command line's
  // details.
  std::size_t end = 0;
  for (int n = 0; n < 40 && end != std::string::npos; ++n) end = readme.find('\n', end + 1);
  const std::string first_screen = readme.substr(0, end);
  for (const char* shown :
       {"triemill --encoding=CP850 --large french -o", "trielook --encoding=CP850 --unknown"}) {
    EXPECT_NE(first_screen.find(shown), std::string::npos) << shown;
  }
  for (const char* later : {"second* character", "low 16 bits"}) {
    EXPECT_EQ(first_screen.find(later), std::string::npos) << later;
  }
}

}  // namespace
}  // namespace triemill::testing
