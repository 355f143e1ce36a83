// Hostile inputs end to end: word lists no text editor would make, a list
// that never ends, base names with odd bytes, and symbolic links where the
// program writes. The program must store exactly what its reading rules
// say, stop where it must, never hang, and never write through a link at
// the unit file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "process_runner.h"
#include "reading_rules.h"
#include "test_files.h"
#include "trie_walker.h"

namespace triemill::testing {
namespace {

constexpr long kUnitFileAtLimit = 520001L * 18;

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

long file_size(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

bool is_symlink(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Compiles `text` as d.DIC without and with -o and checks that both trie
// files spell exactly the stored words.
void expect_compiles_to_stored_words(const std::string& text) {
  const std::set<std::string> expected = words_by_reading_rules(text);
  for (const char* mode : {"", "-o"}) {
    TempDir dir;
    write_file(dir.file("d.DIC"), text);
    std::vector<std::string> args = {"d"};
    if (*mode != '\0') args.push_back(mode);
    RunResult r = run_program(TRIEMILL_BINARY, args, {.cwd = dir.path()});
    ASSERT_EQ(r.exit_code, 0) << mode << r.out.substr(r.out.size() > 400 ? r.out.size() - 400 : 0);
    EXPECT_TRUE(ends_with(r.out, "Done.\n")) << mode;
    EXPECT_FALSE(file_exists(dir.file("d.TR$"))) << mode;
    bool ok = false;
    const std::set<std::string> found = trie_words(read_file(dir.file("d.TRI")), &ok);
    EXPECT_TRUE(ok) << mode;
    EXPECT_EQ(found.size(), expected.size()) << mode;
    EXPECT_TRUE(found == expected) << mode;
  }
}

std::string random_bytes(std::size_t n, unsigned seed, const std::string& alphabet) {
  std::mt19937 random(seed);
  std::string s(n, ' ');
  for (char& c : s) c = alphabet[random() % alphabet.size()];
  return s;
}

const std::string kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

// 50 MB without a line feed: read in pieces of 77 characters, never as one
// line. A block of 77 letters repeated makes every piece the same word, the
// last piece the 39 bytes left over (52,428,800 = 77 x 680,893 + 39).
TEST(HostileInput, FiftyMegabytesWithoutLineFeedRepeatingABlock) {
  constexpr std::size_t kSize = 50u << 20;
  const std::string block = random_bytes(77, 3, kLetters);
  std::string text;
  text.reserve(kSize);
  while (text.size() + block.size() <= kSize) text += block;
  text += block.substr(0, kSize - text.size());
  ASSERT_EQ(kSize % 77, 39u);

  TempDir dir;
  write_file(dir.file("d.DIC"), text);
  text.clear();
  text.shrink_to_fit();
  RunResult r = run_program(TRIEMILL_BINARY, {"d", "-o"}, {.cwd = dir.path()});
  ASSERT_EQ(r.exit_code, 0) << r.out.substr(r.out.size() > 400 ? r.out.size() - 400 : 0);
  EXPECT_NE(r.out.find(" 680894 words processed (77 units allocated)\n"), std::string::npos);
  EXPECT_TRUE(ends_with(r.out, "Done.\n"));
  std::string word = block;
  for (char& c : word) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
  }
  EXPECT_EQ(trie_words(read_file(dir.file("d.TRI"))),
            (std::set<std::string>{word, word.substr(0, 39)}));
  EXPECT_EQ(file_size(dir.file("d.TRI")), 77 * 4);
}

// 50 MB of random letters without a line feed: distinct pieces pass the
// unit limit long before the end; the run stops there, with exit code 2.
TEST(HostileInput, FiftyMegabytesWithoutLineFeedOfRandomLetters) {
  TempDir dir;
  write_file(dir.file("d.DIC"), random_bytes(50u << 20, 5, kLetters));
  RunResult r = run_program(TRIEMILL_BINARY, {"d", "-o"}, {.cwd = dir.path()});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_TRUE(ends_with(r.out, "\nERROR: dictionary is too large.\n"))
      << r.out.substr(r.out.size() > 400 ? r.out.size() - 400 : 0);
  EXPECT_EQ(r.out.find("Done."), std::string::npos);
  EXPECT_EQ(file_size(dir.file("d.TR$")), kUnitFileAtLimit);
  EXPECT_FALSE(file_exists(dir.file("d.TRI")));
}

// Lines of 10,000 bytes: each is stored as 129 words of 77 bytes and one of
// 67. Letters of both cases and bytes from 0x80 up.
TEST(HostileInput, LinesOfTenThousandBytes) {
  std::string alphabet = kLetters;
  for (int c = 0x80; c <= 0xFF; ++c) alphabet.push_back(static_cast<char>(c));
  std::string text;
  for (unsigned line = 0; line < 16; ++line)
    text += random_bytes(10000, 100 + line, line % 2 ? alphabet : kLetters) + "\n";
  ASSERT_EQ(words_by_reading_rules(text).size(), 16u * 130u);
  expect_compiles_to_stored_words(text);
}

// Every byte value from 1 to 255 as a letter (except the line feed, the
// carriage return and 0x1A, which the reading rules take), at the start, in
// the middle and at the end of words, twice in a row, and all in one line.
TEST(HostileInput, EveryByteValueAsALetter) {
  std::string text;
  std::string all;
  for (int c = 1; c <= 255; ++c) {
    if (c == '\n' || c == '\r' || c == 0x1A) continue;
    const std::string b(1, static_cast<char>(c));
    text += b + "q\n" + "q" + b + "z\n" + "q" + b + "\n" + b + b + "\n";
    all += b;
  }
  text += all + "\n";
  expect_compiles_to_stored_words(text);

  // The unit listing prints every letter byte as it is: one line per unit.
  TempDir dir;
  write_file(dir.file("d.DIC"), text);
  RunResult r = run_program(TRIEMILL_BINARY, {"d", "-o", "1"}, {.cwd = dir.path()});
  ASSERT_EQ(r.exit_code, 0);
  const std::size_t allocated = r.out.find(" units allocated)\n");
  ASSERT_NE(allocated, std::string::npos);
  const std::size_t open = r.out.rfind('(', allocated);
  const long units = std::stol(r.out.substr(open + 1, allocated - open - 1));
  long listed = 0;
  for (std::size_t at = 0;; ++listed) {
    std::string index = std::to_string(listed);
    if (index.size() < 3) index.insert(0, 3 - index.size(), '0');
    at = r.out.find("\n" + index + ": ", at);
    if (at == std::string::npos) break;
    ++at;
  }
  EXPECT_EQ(listed, units);
  EXPECT_TRUE(ends_with(r.out, "Done.\n"));
}

// A FIFO that is written to for as long as the program reads it: the unit
// limit ends the run (exit 2) and the writer then finds no reader.
TEST(HostileInput, ListIsAFifoThatNeverEnds) {
  TempDir dir;
  const std::string fifo = dir.file("d.DIC");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  ::signal(SIGPIPE, SIG_IGN);
  std::atomic<bool> stop{false};
  std::atomic<long> lines{0};
  std::thread writer([&] {
    int fd = -1;
    // Opens only once the program has the FIFO open for reading.
    while (!stop && (fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0)
      ::usleep(1000);
    if (fd < 0) return;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::mt19937 random(17);
    while (!stop) {
      std::string batch;
      for (int i = 0; i < 64; ++i) {
        for (int j = 0; j < 76; ++j) batch.push_back(static_cast<char>('a' + random() % 26));
        batch.push_back('\n');
      }
      if (::write(fd, batch.data(), batch.size()) < 0) break;  // EPIPE once the program is gone
      lines += 64;
    }
    ::close(fd);
  });
  RunResult r = run_program(TRIEMILL_BINARY, {"d", "-o"}, {.cwd = dir.path()});
  stop = true;
  writer.join();
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_TRUE(ends_with(r.out, "\nERROR: dictionary is too large.\n"))
      << r.out.substr(r.out.size() > 400 ? r.out.size() - 400 : 0);
  EXPECT_EQ(r.out.find("Done."), std::string::npos);
  EXPECT_GT(lines.load(), 7000);
  EXPECT_EQ(file_size(dir.file("d.TR$")), kUnitFileAtLimit);
  EXPECT_FALSE(file_exists(dir.file("d.TRI")));
}

// Base names are used as they are typed, whatever their bytes: the files
// are made under exactly these names and nowhere else.
struct BaseNameCase {
  const char* name;
  const char* subdir;  // where the program runs ("" = the scratch directory)
  std::string base;    // as typed
  std::string files;   // the base of the files, relative to the scratch directory
};
void PrintTo(const BaseNameCase& c, std::ostream* os) { *os << c.name; }

class BaseName : public ::testing::TestWithParam<BaseNameCase> {};

TEST_P(BaseName, CompilesUnderExactlyThatName) {
  const BaseNameCase& c = GetParam();
  TempDir dir;
  ASSERT_EQ(::mkdir(dir.file("sub").c_str(), 0755), 0);
  write_file(dir.file(c.files + ".DIC"), "bat\ncat\n");
  const std::string cwd = *c.subdir ? dir.file(c.subdir) : dir.path();
  // A base name that begins with two dashes follows the "--" that ends the
  // options.
  std::vector<std::string> args = {c.base, "-o"};
  if (c.base.starts_with("--")) args.insert(args.begin(), "--");
  RunResult r = run_program(TRIEMILL_BINARY, args, {.cwd = cwd});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_TRUE(ends_with(r.out, "Done.\n"));
  EXPECT_EQ(trie_words(read_file(dir.file(c.files + ".TRI"))),
            (std::set<std::string>{"bat", "cat"}));
  std::set<std::string> entries;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    entries.insert(e.path().filename().string());
  EXPECT_EQ(entries, (std::set<std::string>{"sub", c.files + ".DIC", c.files + ".TRI"}));
  EXPECT_TRUE(std::filesystem::is_empty(dir.file("sub")));
}

INSTANTIATE_TEST_SUITE_P(
    HostileInput, BaseName,
    ::testing::Values(
        BaseNameCase{"Empty", "", "", ""}, BaseNameCase{"Space", "", "my words", "my words"},
        BaseNameCase{"TrailingSpace", "", "words ", "words "},
        BaseNameCase{"LeadingDash", "", "-d", "-d"},
        BaseNameCase{"TheSwitchItself", "", "-o", "-o"}, BaseNameCase{"DoubleDash", "", "--", "--"},
        BaseNameCase{"ParentDirectory", "sub", "../d", "d"},
        BaseNameCase{"DotDotInside", "", "sub/../d", "d"}, BaseNameCase{"OnlyDots", "", "..", ".."},
        BaseNameCase{"Utf8", "", "w\xc3\xb6rter", "w\xc3\xb6rter"},
        BaseNameCase{"NotUtf8", "", "\xff\xfe\x80", "\xff\xfe\x80"},
        BaseNameCase{"ShellCharacters", "", "a*b?[c]$d;e|f'g\"h", "a*b?[c]$d;e|f'g\"h"},
        BaseNameCase{"LineFeed", "", "two\nlines", "two\nlines"}),
    [](const ::testing::TestParamInfo<BaseNameCase>& info) {
      return std::string(info.param.name);
    });

// Symbolic links where the program writes. The trie file is the product,
// and a link there is the user's choice of where it goes: it is followed,
// as for any output file. The unit file is scratch that is truncated and
// deleted: a link there is refused, whatever it leads to, and nothing is
// created or truncated through it.
TEST(HostileInput, TrieFileLinkIsFollowed) {
  for (const bool target_exists : {true, false}) {
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("elsewhere").c_str(), 0755), 0);
    write_file(dir.file("d.DIC"), "bat\ncat\n");
    if (target_exists) write_file(dir.file("elsewhere/product"), "old");
    ASSERT_EQ(::symlink("elsewhere/product", dir.file("d.TRI").c_str()), 0);
    RunResult r = run_program(TRIEMILL_BINARY, {"d"}, {.cwd = dir.path(), .input = "y"});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.out.find("File 'd.TRI' exists. Overwrite (y/n)?\n") != std::string::npos,
              target_exists);
    EXPECT_TRUE(ends_with(r.out, "Done.\n"));
    EXPECT_TRUE(is_symlink(dir.file("d.TRI")));
    EXPECT_EQ(trie_words(read_file(dir.file("elsewhere/product"))),
              (std::set<std::string>{"bat", "cat"}));
    EXPECT_FALSE(file_exists(dir.file("d.TR$")));
    // The new file was made beside the one it replaced.
    EXPECT_EQ(directory_contents(dir.file("elsewhere")).size(), 1u);
  }
}

TEST(HostileInput, UnitFileLinkIsNeverFollowed) {
  struct Case {
    const char* name;
    const char* target;  // of the link d.TR$
  };
  const Case cases[] = {
      {"dangling: would create a file elsewhere", "elsewhere/made-through-link"},
      {"to the main list itself", "d.DIC"},
      {"to a directory", "elsewhere"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("elsewhere").c_str(), 0755), 0);
    write_file(dir.file("d.DIC"), "bat\ncat\n");
    ASSERT_EQ(::symlink(c.target, dir.file("d.TR$").c_str()), 0);
    RunResult r = run_program(TRIEMILL_BINARY, {"d", "-o"}, {.cwd = dir.path()});
    EXPECT_EQ(r.exit_code, 1) << c.name;
    EXPECT_TRUE(ends_with(r.out, "\n\nERROR: Cannot create d.TR$.\n")) << c.name << ": " << r.out;
    EXPECT_EQ(r.out.find("Creating trie"), std::string::npos) << c.name;
    EXPECT_TRUE(is_symlink(dir.file("d.TR$"))) << c.name;
    EXPECT_EQ(read_file(dir.file("d.DIC")), "bat\ncat\n") << c.name;
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("elsewhere"))) << c.name;
    EXPECT_FALSE(file_exists(dir.file("d.TRI"))) << c.name;
  }
}

// Nor does the program truncate, use or delete a unit file that is more
// than its own scratch: a second name of another file (a hard link; the
// link to the main list is the worst case) or a FIFO.
TEST(HostileInput, UnitFileThatIsNotScratchIsRefused) {
  struct Case {
    const char* name;
    const char* other;  // the file d.TR$ is another name of ("" = none)
  };
  const Case cases[] = {
      {"hard link to a file elsewhere", "elsewhere/precious"},
      {"hard link to the main list", "d.DIC"},
      {"FIFO", ""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("elsewhere").c_str(), 0755), 0);
    write_file(dir.file("d.DIC"), "bat\ncat\n");
    write_file(dir.file("elsewhere/precious"), "keep me");
    if (*c.other != '\0') {
      ASSERT_EQ(::link(dir.file(c.other).c_str(), dir.file("d.TR$").c_str()), 0);
    } else {
      ASSERT_EQ(::mkfifo(dir.file("d.TR$").c_str(), 0644), 0);
    }
    RunResult r = run_program(TRIEMILL_BINARY, {"d", "-o"}, {.cwd = dir.path()});
    EXPECT_EQ(r.exit_code, 1) << c.name;
    EXPECT_TRUE(ends_with(r.out, "\n\nERROR: Cannot create d.TR$.\n")) << c.name << ": " << r.out;
    EXPECT_EQ(read_file(dir.file("d.DIC")), "bat\ncat\n") << c.name;
    EXPECT_EQ(read_file(dir.file("elsewhere/precious")), "keep me") << c.name;
    EXPECT_TRUE(file_exists(dir.file("d.TR$"))) << c.name;
    EXPECT_FALSE(file_exists(dir.file("d.TRI"))) << c.name;
  }
}

// A FIFO where the trie file goes exists, and nothing ever writes to it:
// the test whether the trie file exists must not wait for a writer. The
// question follows; on yes the records cannot be written to a FIFO.
TEST(HostileInput, TrieFileIsAFifo) {
  for (const char* answer : {"n", "y"}) {
    TempDir dir;
    write_file(dir.file("d.DIC"), "bat\ncat\n");
    ASSERT_EQ(::mkfifo(dir.file("d.TRI").c_str(), 0644), 0);
    RunResult r = run_program(TRIEMILL_BINARY, {"d"}, {.cwd = dir.path(), .input = answer});
    EXPECT_EQ(r.exit_code, 1) << answer;
    EXPECT_NE(r.out.find("File 'd.TRI' exists. Overwrite (y/n)?\n"), std::string::npos) << answer;
    EXPECT_TRUE(
        ends_with(r.out, *answer == 'n' ? "\nAborting.\n" : "\nERROR: Cannot write d.TRI.\n"))
        << r.out;
    EXPECT_EQ(r.out.find("Done."), std::string::npos) << answer;
  }
}

// Standard output is a pipe whose reader has gone (`triemill d | head`,
// a pager quit early), with SIGPIPE at its default as a shell leaves it:
// the messages are lost, but the run still ends as it would otherwise and
// leaves a finished trie file, not an emptied one; the exit code says that
// the messages were lost.
TEST(HostileInput, OutputToAPipeWithoutReader) {
  TempDir dir;
  const std::string list = read_file(std::string(TRIEMILL_SAMPLE) + "/english.DIC");
  write_file(dir.file("d.DIC"), list);
  write_file(dir.file("d.TRI"), "old trie");
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  ::close(out[0]);
  int answer[2];
  ASSERT_EQ(::pipe(answer), 0);
  ASSERT_EQ(::write(answer[1], "y", 1), 1);
  ::close(answer[1]);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::dup2(answer[0], 0);
    ::dup2(out[1], 1);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 2);
    ::signal(SIGPIPE, SIG_DFL);
    if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
    ::execl(TRIEMILL_BINARY, TRIEMILL_BINARY, "d", "-o", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(answer[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_FALSE(WIFSIGNALED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  EXPECT_EQ(trie_words(read_file(dir.file("d.TRI"))), words_by_reading_rules(list));
  EXPECT_FALSE(file_exists(dir.file("d.TR$")));
}

// ---------------------------------------------------------------------------
// Inputs that never end or are far too long, where the program once read
// until memory ran out: a user list that is a device or a FIFO (refused
// before the main list is touched, since appending it might never end), a
// device or a sparse 8 GB file as a trie file (refused by its size or after
// at most 4 MiB + 1 bytes), a device as --check's list. With a 1 GB
// address space limit (prlimit; not in the sanitizer build, whose shadow
// memory needs far more), the outcome is a message and exit code 1 or 2.

// `program` with `args`, under `prlimit --as=1G` where the build allows.
RunResult run_limited(const std::string& program, const std::vector<std::string>& args,
                      const RunOptions& options) {
#ifdef TRIEMILL_SANITIZED
  return run_program(program, args, options);
#else
  std::vector<std::string> limited = {"--as=1073741824", "--", program};
  limited.insert(limited.end(), args.begin(), args.end());
  return run_program("/usr/bin/prlimit", limited, options);
#endif
}

struct EndlessCase {
  const char* name;
  bool compiler;  // triemill, else trielook
  std::vector<std::string> args;
  std::function<void(const TempDir&)> setup;
  int exit_code;
  std::string says;  // on standard output for triemill, standard error for trielook
};
void PrintTo(const EndlessCase& c, std::ostream* os) { *os << c.name; }

class EndlessInput : public ::testing::TestWithParam<EndlessCase> {};

TEST_P(EndlessInput, EndsWithAMessage) {
  const EndlessCase& c = GetParam();
  if (!file_exists("/usr/bin/prlimit")) {
    if (std::getenv("CI") != nullptr) FAIL() << "prlimit (util-linux) is missing";
    GTEST_SKIP() << "prlimit is not installed";
  }
  TempDir dir;
  write_file(dir.file("d.DIC"), "bat\r\ncat\r\n");
  write_file(dir.file("d.TRI"), kBatCatShared);
  c.setup(dir);
  const RunResult r = run_limited(c.compiler ? TRIEMILL_BINARY : TRIELOOK_BINARY, c.args,
                                  {.cwd = dir.path(), .input = "y"});
  EXPECT_EQ(r.exit_code, c.exit_code) << r.out << r.err;
  EXPECT_NE((c.compiler ? r.out : r.err).find(c.says), std::string::npos) << r.out << r.err;
  EXPECT_EQ(read_file(dir.file("d.DIC")), "bat\r\ncat\r\n");
  EXPECT_EQ(read_file(dir.file("d.TRI")), kBatCatShared);
  for (const char* none : {"d.DI$", "d.LK$", "d.TR$"})
    EXPECT_FALSE(file_exists(dir.file(none))) << none;
}

const std::string kNotRegular =
    "Cannot read file 'd.USR'! It is not a regular file.\nERROR: Cannot open file 'd.USR'.\n";
const std::string kTooLong =
    ": it is longer than 4194304 bytes, the largest trie file (1048576 records)\n";
const std::string kDevice = ": not a regular file or a pipe (a device's text may never end)\n";

INSTANTIATE_TEST_SUITE_P(
    HostileInput, EndlessInput,
    ::testing::Values(
        EndlessCase{
            "UserListIsDevZero",
            true,
            {"d"},
            [](const TempDir& d) { ASSERT_EQ(::symlink("/dev/zero", d.file("d.USR").c_str()), 0); },
            1,
            kNotRegular},
        // No one writes to it: the run must not wait for a writer either.
        EndlessCase{"UserListIsAFifo",
                    true,
                    {"d"},
                    [](const TempDir& d) { ASSERT_EQ(::mkfifo(d.file("d.USR").c_str(), 0644), 0); },
                    1,
                    kNotRegular},
        EndlessCase{"TrieFileIsDevZero",
                    false,
                    {"--stats", "/dev/zero"},
                    [](const TempDir&) {},
                    2,
                    "trielook: /dev/zero" + kTooLong},
        EndlessCase{"TrieFileIsASparse8GBFile",
                    false,
                    {"--stats", "big.TRI"},
                    [](const TempDir& d) {
                      const int fd = ::open(d.file("big.TRI").c_str(), O_WRONLY | O_CREAT, 0644);
                      ASSERT_GE(fd, 0);
                      ASSERT_EQ(::ftruncate(fd, 8L << 30), 0);
                      ::close(fd);
                    },
                    2,
                    "trielook: big.TRI" + kTooLong},
        EndlessCase{"TrieFileOneRecordTooLong",
                    false,
                    {"--dump", "long.TRI"},
                    [](const TempDir& d) {
                      write_file(d.file("long.TRI"), std::string(4 * 1048576 + 4, 'a'));
                    },
                    2,
                    "trielook: long.TRI" + kTooLong},
        EndlessCase{"CheckListIsDevZero",
                    false,
                    {"--check", "d.TRI", "/dev/zero"},
                    [](const TempDir&) {},
                    2,
                    "trielook: /dev/zero" + kDevice},
        EndlessCase{"CheckListIsDevUrandom",
                    false,
                    {"--check", "d.TRI", "/dev/urandom"},
                    [](const TempDir&) {},
                    2,
                    "trielook: /dev/urandom" + kDevice}),
    [](const ::testing::TestParamInfo<EndlessCase>& info) { return std::string(info.param.name); });

// Words on standard input are looked up line by line; a line longer than
// any stored word is printed as it comes, not kept, and is missing.
TEST(HostileInput, LookupOfALineLongerThanAnyWord) {
  TempDir dir;
  write_file(dir.file("d.TRI"), kBatCatShared);
  const std::string endless(8 << 20, 'a');
  const RunResult r = run_limited(TRIELOOK_BINARY, {"d.TRI"},
                                  {.cwd = dir.path(), .input = "bat\n" + endless + "\r\ncat\n"});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_TRUE(r.out == "bat\tfound\n" + endless + "\tmissing\ncat\tfound\n") << r.out.size();
}

// --check reads its list as a stream: a FIFO that goes on for ever after
// its end-of-text byte is read up to it, and the words before it are
// compared as usual.
TEST(HostileInput, CheckListOnAFifoEndsAtItsEndOfText) {
  TempDir dir;
  write_file(dir.file("d.TRI"), kBatCatShared);
  const std::string fifo = dir.file("list");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  ::signal(SIGPIPE, SIG_IGN);
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    int fd = -1;
    while (!stop && (fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0)
      ::usleep(1000);
    if (fd < 0) return;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::string block;
    while (block.size() < 1 << 16) block += "bat\r\nCat\n";
    // 8 MB of words, the end of the text, then more for as long as it is read.
    for (int i = 0; i < 128 && !stop; ++i) {
      if (::write(fd, block.data(), block.size()) < 0) break;
    }
    const std::string after =
        "\x1A"
        "dog\n";
    while (!stop && ::write(fd, after.data(), after.size()) >= 0) {
    }
    ::close(fd);
  });
  const RunResult r =
      run_limited(TRIELOOK_BINARY, {"--check", "d.TRI", "list"}, {.cwd = dir.path()});
  stop = true;
  writer.join();
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(r.out,
            "expected: 2 distinct words\nstored:   2 distinct words\nmissing:  0\nextra:    0\n"
            "The file stores exactly the words of the list.\n");
}

}  // namespace
}  // namespace triemill::testing
