// Write faults on every file the compiler writes: the unit file (written
// only at a stop inside a pass), the new trie file (written once, after
// the link fixup, beside the old one that it replaces) and the main list (when a
// user list is appended, and the journal written before it). Each fails at
// its first byte, part-way and at its last record, through a file-size limit
// on the program, through a FileSystem that injects faults into the real
// files (for writes a limit cannot reach),
// and on a small tmpfs that fills up. Every case must end with an
// "ERROR: ..." line, no "Done.", the right exit code, the main list and the
// user list as they were, and the files the stop leaves on disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/file_io.h"
#include "driver/arguments.h"
#include "driver/run.h"
#include "faulty_files.h"
#include "in_process.h"
#include "output/link_fixup.h"
#include "output/record_list.h"
#include "output/serialiser.h"
#include "process_runner.h"
#include "test_files.h"

namespace triemill::testing {
namespace {

constexpr long kUnitBytes = 18;
constexpr long kRecordBytes = 4;
constexpr long kMaxUnits = 520001;

long file_size(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Distinct words of 76 letters: each adds about 73 units, so a few
// thousand of them pass the limit of 520,001 units.
std::string long_words(int count, unsigned seed) {
  std::mt19937 random(seed);
  std::string text;
  for (int w = 0; w < count; ++w) {
    for (int i = 0; i < 76; ++i) text.push_back(static_cast<char>('a' + random() % 26));
    text.push_back('\n');
  }
  return text;
}

// A list that stops the run with "dictionary is too large" (exit 2).
const std::string& too_large_list() {
  static const std::string text = long_words(7400, 7);
  return text;
}

// ---------------------------------------------------------------------------
// The write hook: fails the `call`-th write system call to the file whose
// name ends with `suffix` after `after` of its bytes, and every write to
// that file from then on, as a full disk would.

struct FaultPlan {
  std::string suffix;
  int call = 1;
  std::size_t after = 0;
  int seen = 0;
  bool tripped = false;
};

std::size_t apply_plan(FaultPlan& plan, const std::string& path, std::size_t size) {
  if (!ends_with(path, plan.suffix)) return size;
  if (plan.tripped) return 0;
  if (++plan.seen < plan.call) return size;
  plan.tripped = true;
  return plan.after;
}

struct Outcome {
  int exit_code = -1;
  std::string out;
};

// Runs the compiler in-process on the real files with `plan` in force,
// answering questions from `input`.
Outcome run_with_fault(const std::vector<std::string>& args, FaultPlan& plan,
                       const std::string& input = "") {
  int answers[2];
  EXPECT_EQ(::pipe(answers), 0);
  EXPECT_EQ(::write(answers[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  ::close(answers[1]);
  std::vector<std::string> argv = {"triemill"};
  argv.insert(argv.end(), args.begin(), args.end());
  FaultyFiles files(system_files(), [&plan](const std::string& path, std::size_t size) {
    return apply_plan(plan, path, size);
  });
  Console out(-1), err(-1);
  Outcome o;
  o.exit_code = run_compiler(parse_arguments(argv), out, err, answers[0], files);
  ::close(answers[0]);
  o.out = out.captured();
  EXPECT_TRUE(plan.tripped) << "the planned fault was never reached: " << plan.suffix << " call "
                            << plan.call;
  return o;
}

// ---------------------------------------------------------------------------
// A tmpfs of a given size mounted on a fresh directory for one test, and
// unmounted when the test ends, however it ends.

class SmallDisk {
 public:
  explicit SmallDisk(const std::string& size) {
    const std::string options = "size=" + size + ",mode=0755";
    if (::mount("tmpfs", dir_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) ==
        0) {
      mounted_ = true;
    } else {
      why_ = std::strerror(errno);
    }
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why_not() const { return why_; }
  std::string file(const std::string& name) const { return dir_.file(name); }

  // Writes a file that takes up all the space left.
  void fill(const std::string& name) const {
    const int fd = ::open(file(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'x');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    // The last partial block, byte by byte.
    while (::write(fd, "x", 1) == 1) {
    }
    ::close(fd);
  }

 private:
  TempDir dir_;
  bool mounted_ = false;
  std::string why_;
};

#define REQUIRE_MOUNTED(disk)                                                          \
  if (!(disk).mounted()) {                                                             \
    GTEST_SKIP() << "cannot mount a tmpfs here (" << (disk).why_not() << "); skipped"; \
  }

// ---------------------------------------------------------------------------
// The unit file at a stop: "dictionary is too large" with a file-size limit
// below the 9,360,018 bytes of the unit file. The first message names the
// cause, a second one the file that could not be written, and the exit code
// stays 2, the code of the cause. The trie file stays empty; the unit file
// keeps the units that reached it, the same bytes as without the limit.

class UnitFileAtStop : public ::testing::TestWithParam<long> {
 protected:
  // The unit file of the same stop without a limit.
  static const std::string& reference() {
    static const std::string units = [] {
      TempDir dir;
      write_file(dir.file("d.DIC"), too_large_list());
      RunResult r = run_program(TRIEMILL_BINARY, {"d"}, {.cwd = dir.path()});
      EXPECT_EQ(r.exit_code, 2) << r.out;
      return read_file(dir.file("d.TR$"));
    }();
    return units;
  }
};

TEST_P(UnitFileAtStop, KeepsTheCauseAndReportsTheUnitFile) {
  const long limit = GetParam();
  ASSERT_EQ(static_cast<long>(reference().size()), kMaxUnits * kUnitBytes);
  TempDir dir;
  write_file(dir.file("d.DIC"), too_large_list());
  RunResult r =
      run_program(TRIEMILL_BINARY, {"d", "-o"}, {.cwd = dir.path(), .file_size_limit = limit});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_TRUE(ends_with(r.out, "\nERROR: dictionary is too large.\nERROR: Cannot write d.TR$.\n"))
      << r.out;
  EXPECT_EQ(r.out.find("Done."), std::string::npos);
  EXPECT_EQ(read_file(dir.file("d.DIC")), too_large_list());
  EXPECT_FALSE(file_exists(dir.file("d.TRI")));
  const std::string units = read_file(dir.file("d.TR$"));
  EXPECT_EQ(static_cast<long>(units.size()), limit);
  EXPECT_EQ(units, reference().substr(0, units.size()));
}

INSTANTIATE_TEST_SUITE_P(FileSizeLimit, UnitFileAtStop,
                         ::testing::Values(0L,  // first byte
                                           kMaxUnits* kUnitBytes / 2 +
                                               7,  // part-way, inside a unit
                                           (kMaxUnits - 1) * kUnitBytes));  // the last unit

TEST(UnitFileAtStop, FullDisk) {
  SmallDisk disk("1m");
  REQUIRE_MOUNTED(disk);
  TempDir elsewhere;
  write_file(elsewhere.file("words"), too_large_list());
  ASSERT_EQ(::symlink(elsewhere.file("words").c_str(), disk.file("d.DIC").c_str()), 0);
  RunResult r = run_program(TRIEMILL_BINARY, {disk.file("d"), "-o"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_TRUE(ends_with(r.out, "\nERROR: dictionary is too large.\nERROR: Cannot write " +
                                   disk.file("d.TR$") + ".\n"))
      << r.out;
  EXPECT_EQ(r.out.find("Done."), std::string::npos);
  EXPECT_EQ(read_file(elsewhere.file("words")), too_large_list());
  EXPECT_FALSE(file_exists(disk.file("d.TRI")));
  const long units = file_size(disk.file("d.TR$"));
  EXPECT_GT(units, 0);
  EXPECT_LE(units, 1024 * 1024);
}

// ---------------------------------------------------------------------------
// The trie file. The sample dictionary with -o: the reference run gives the
// finished file and the counts.

struct Reference {
  std::string dic;   // the word list
  std::string trie;  // the finished trie file
  long units = 0;
  long records = 0;
};

const Reference& sample_reference() {
  static const Reference ref = [] {
    Reference r;
    r.dic = read_file(std::string(TRIEMILL_SAMPLE) + "/english.DIC");
    TempDir dir;
    write_file(dir.file("d.DIC"), r.dic);
    RunResult run = run_program(TRIEMILL_BINARY, {"d", "-o"}, {.cwd = dir.path()});
    EXPECT_EQ(run.exit_code, 0) << run.out;
    r.trie = read_file(dir.file("d.TRI"));
    r.records = static_cast<long>(r.trie.size()) / kRecordBytes;
    const std::size_t allocated = run.out.find(" units allocated)");
    const std::size_t open = run.out.rfind('(', allocated);
    r.units = std::stol(run.out.substr(open + 1, allocated - open - 1));
    return r;
  }();
  return ref;
}

enum class Position { kFirstByte, kPartWay, kLastRecord };

const char* position_name(Position p) {
  return p == Position::kFirstByte ? "FirstByte"
         : p == Position::kPartWay ? "PartWay"
                                   : "LastRecord";
}

// Bytes of the trie file that get through before a fault at `p`.
long trie_bytes_before(Position p, long records) {
  switch (p) {
    case Position::kFirstByte:
      return 0;
    case Position::kPartWay:
      return records / 2 * kRecordBytes + 2;  // inside a record
    case Position::kLastRecord:
      return (records - 1) * kRecordBytes;
  }
  return 0;
}

// The trie file that a failed run must leave as it was.
const std::string kOldTrie = "old trie";

// What a directory holds besides the unit file: the word list and the
// old trie file, as they were; no new trie file half-way.
void expect_old_files(const std::string& dir, const std::string& dic) {
  auto files = directory_contents(dir);
  files.erase("d.TR$");
  EXPECT_EQ(files, (std::map<std::string, std::string>{{"d.DIC", dic}, {"d.TRI", kOldTrie}}));
}

// Under a file-size limit the write of the new trie file (after the link
// fixup) fails; the unit file, always larger, then fails too.
class TrieFileLimit : public ::testing::TestWithParam<Position> {};

TEST_P(TrieFileLimit, StopsAfterTheFixupWithTheOldTrieFile) {
  const Reference& ref = sample_reference();
  const long limit = trie_bytes_before(GetParam(), ref.records);
  ASSERT_LT(limit, ref.units * kUnitBytes);
  TempDir dir;
  write_file(dir.file("d.DIC"), ref.dic);
  write_file(dir.file("d.TRI"), kOldTrie);
  RunResult r = run_program(TRIEMILL_BINARY, {"--yes", "d", "-o"},
                            {.cwd = dir.path(), .file_size_limit = limit});
  EXPECT_EQ(r.exit_code, 1);
  const std::string fixup_end = " of " + std::to_string(ref.records) + "\r";
  EXPECT_TRUE(
      ends_with(r.out, fixup_end + "\nERROR: Cannot write d.TRI.\nERROR: Cannot write d.TR$.\n"))
      << r.out.substr(r.out.size() > 300 ? r.out.size() - 300 : 0);
  EXPECT_NE(
      r.out.find(" " + std::to_string(ref.records) + " units left after compression and sort.\n"),
      std::string::npos);
  EXPECT_EQ(r.out.find("Done."), std::string::npos);
  expect_old_files(dir.path(), ref.dic);
  EXPECT_EQ(file_size(dir.file("d.TR$")), limit);
}

INSTANTIATE_TEST_SUITE_P(FileSizeLimit, TrieFileLimit,
                         ::testing::Values(Position::kFirstByte, Position::kPartWay,
                                           Position::kLastRecord),
                         [](const auto& info) { return std::string(position_name(info.param)); });

// Through the write hook the new trie file alone fails; the unit file is
// then written whole.
class TrieFileHook : public ::testing::TestWithParam<Position> {};

TEST_P(TrieFileHook, LeavesTheUnitsAndTheOldTrieFile) {
  const Reference& ref = sample_reference();
  const long before = trie_bytes_before(GetParam(), ref.records);
  TempDir dir;
  write_file(dir.file("d.DIC"), ref.dic);
  write_file(dir.file("d.TRI"), kOldTrie);
  FaultPlan plan{.suffix = "/d.TRI$", .call = 1, .after = static_cast<std::size_t>(before)};
  const Outcome o = run_with_fault({"--yes", dir.file("d"), "-o"}, plan);
  EXPECT_EQ(o.exit_code, 1);
  EXPECT_TRUE(ends_with(o.out, "\nERROR: Cannot write " + dir.file("d.TRI") + ".\n"))
      << o.out.substr(o.out.size() > 300 ? o.out.size() - 300 : 0);
  EXPECT_EQ(o.out.find("Done."), std::string::npos);
  EXPECT_EQ(o.out.find("ERROR: Cannot write " + dir.file("d.TR$")), std::string::npos);
  expect_old_files(dir.path(), ref.dic);
  EXPECT_EQ(file_size(dir.file("d.TR$")), ref.units * kUnitBytes);
}

INSTANTIATE_TEST_SUITE_P(WriteHook, TrieFileHook,
                         ::testing::Values(Position::kFirstByte, Position::kPartWay,
                                           Position::kLastRecord),
                         [](const auto& info) { return std::string(position_name(info.param)); });

// A trie file of two blocks of writing (all words of three letters, no
// -o): a write that fails in the second block, after the first went
// through, leaves the old trie file all the same.
TEST(TrieFileBlocks, AWriteFailingInALaterBlockLeavesTheOldTrieFile) {
  std::string dic;
  for (char a = 'a'; a <= 'z'; ++a) {
    for (char b = 'a'; b <= 'z'; ++b) {
      for (char c = 'a'; c <= 'z'; ++c) dic += std::string{a, b, c, '\n'};
    }
  }
  ASSERT_GT(26L * 26 * 27, static_cast<long>(RecordList::kBlockRecords));
  for (const std::size_t after : {std::size_t{0}, std::size_t{6}}) {
    TempDir dir;
    write_file(dir.file("d.DIC"), dic);
    write_file(dir.file("d.TRI"), kOldTrie);
    FaultPlan plan{.suffix = "/d.TRI$", .call = 2, .after = after};
    const Outcome o = run_with_fault({"--yes", dir.file("d")}, plan);
    EXPECT_EQ(o.exit_code, 1) << after;
    EXPECT_TRUE(ends_with(o.out, "\nERROR: Cannot write " + dir.file("d.TRI") + ".\n")) << after;
    EXPECT_EQ(o.out.find("Done."), std::string::npos);
    expect_old_files(dir.path(), dic);
  }
}

// The trie file on a disk that fills: with no space at all and with space
// for part of it. The unit file then finds no space either; the old trie
// file stays whole.
class TrieFileFullDisk : public ::testing::TestWithParam<bool> {};

TEST_P(TrieFileFullDisk, StopsWithTheOldTrieFile) {
  const bool full_from_start = GetParam();
  SmallDisk disk("64k");
  REQUIRE_MOUNTED(disk);
  const Reference& ref = sample_reference();
  ASSERT_GT(static_cast<long>(ref.trie.size()), 16 * 1024);
  TempDir elsewhere;
  write_file(elsewhere.file("words"), ref.dic);
  ASSERT_EQ(::symlink(elsewhere.file("words").c_str(), disk.file("d.DIC").c_str()), 0);
  write_file(disk.file("d.TRI"), ref.trie.substr(0, 4000));
  // Without a filler the new trie file gets about half of what it needs.
  if (full_from_start) {
    disk.fill("filler");
  } else {
    write_file(disk.file("filler"), std::string(64 * 1024 - 20 * 1024, 'x'));
  }
  RunResult r = run_program(TRIEMILL_BINARY, {"--yes", disk.file("d"), "-o"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(ends_with(r.out, "\nERROR: Cannot write " + disk.file("d.TRI") +
                                   ".\nERROR: Cannot write " + disk.file("d.TR$") + ".\n"))
      << r.out.substr(r.out.size() > 300 ? r.out.size() - 300 : 0);
  EXPECT_EQ(r.out.find("Done."), std::string::npos);
  EXPECT_EQ(read_file(elsewhere.file("words")), ref.dic);
  EXPECT_EQ(read_file(disk.file("d.TRI")), ref.trie.substr(0, 4000));
  EXPECT_FALSE(file_exists(disk.file("d.TRI$")));
  EXPECT_LT(file_size(disk.file("d.TR$")), ref.units * kUnitBytes);
}

INSTANTIATE_TEST_SUITE_P(Tmpfs, TrieFileFullDisk, ::testing::Values(true, false),
                         [](const auto& info) {
                           return std::string(info.param ? "NoSpace" : "SpaceForPart");
                         });

// ---------------------------------------------------------------------------
// The main list, when the user list is appended to it. The integration puts
// the main list back byte for byte and keeps the user list; the run then
// stops at the user list that is still there, before the trie file: an old
// one stays as it was, and no unit file is made.

const std::string kMainList = "bat\r\ncat\r\n";

// 60 lines as the user wrote them; in the main list each ends in CR LF.
std::string user_lines(bool in_main_list) {
  std::string s;
  for (int i = 0; i < 60; ++i)
    s += "user" + std::to_string(100 + i) + (in_main_list ? "\r\n" : "\n");
  return s;
}

// Bytes of the appended text that get through before a fault at `p`.
long appended_bytes_before(Position p) {
  const long appended = static_cast<long>(user_lines(true).size());
  const long last_line = static_cast<long>(std::string("user159\r\n").size());
  switch (p) {
    case Position::kFirstByte:
      return 0;
    case Position::kPartWay:
      return appended / 2 + 1;
    case Position::kLastRecord:
      return appended - last_line;
  }
  return 0;
}

// Through the write hook: the main list fails at each position of the
// append, and the journal, written before the main list is touched, at its
// first byte.
struct MainListCase {
  const char* file;  // the file whose writes fail
  Position position;
  const char* what;  // the start of the message naming it
};

class MainListFault : public ::testing::TestWithParam<MainListCase> {};

TEST_P(MainListFault, LeavesBothListsAndTheTrieFileAsTheyWere) {
  const MainListCase& c = GetParam();
  TempDir dir;
  write_file(dir.file("d.DIC"), kMainList);
  write_file(dir.file("d.USR"), user_lines(false));
  write_file(dir.file("d.TRI"), kOldTrie);
  FaultPlan plan{.suffix = std::string("/") + c.file,
                 .after = static_cast<std::size_t>(appended_bytes_before(c.position))};
  const Outcome o = run_with_fault({dir.file("d"), "-o"}, plan, "y");
  EXPECT_EQ(o.exit_code, 1);
  EXPECT_TRUE(
      ends_with(o.out, "User dictionary found.\nIntegrate it in the main dictionary (y/n)?\n\n" +
                           std::string(c.what) + " '" + dir.file(c.file) +
                           "'!\nERROR: Cannot open file '" + dir.file("d.USR") + "'.\n"))
      << o.out;
  EXPECT_EQ(o.out.find("Done."), std::string::npos);
  EXPECT_EQ(read_file(dir.file("d.DIC")), kMainList);
  EXPECT_EQ(read_file(dir.file("d.USR")), user_lines(false));
  EXPECT_EQ(read_file(dir.file("d.TRI")), kOldTrie);
  for (const char* left : {"d.TR$", "d.DI$", "d.LK$"})
    EXPECT_FALSE(file_exists(dir.file(left))) << left;
}

INSTANTIATE_TEST_SUITE_P(
    WriteHook, MainListFault,
    ::testing::Values(MainListCase{"d.DIC", Position::kFirstByte, "Cannot append to file"},
                      MainListCase{"d.DIC", Position::kPartWay, "Cannot append to file"},
                      MainListCase{"d.DIC", Position::kLastRecord, "Cannot append to file"},
                      MainListCase{"d.DI$", Position::kFirstByte, "Cannot write file"}),
    [](const auto& info) {
      return std::string(info.param.file[4] == 'C' ? "MainList" : "Journal") +
             position_name(info.param.position);
    });

// The main list on a disk that fills. With no room at all, not even the
// journal can be written; with one free page, the journal takes it and the
// main list, whose last 4096-byte block is full, gets not even its first
// byte; with two, the journal and part of the text fit.
class MainListFullDisk : public ::testing::TestWithParam<int> {};

TEST_P(MainListFullDisk, LeavesBothListsAndTheTrieFileAsTheyWere) {
  const int free_pages = GetParam();
  SmallDisk disk("64k");
  REQUIRE_MOUNTED(disk);
  // A main list that fills its 4096-byte block exactly; the user text is
  // longer than one block.
  std::string main_list = kMainList;
  while (main_list.size() < 4096) main_list += "abc\r\n";
  main_list.resize(4094);
  main_list += "\r\n";
  std::string user;
  for (int i = 0; user.size() < 6000; ++i) user += "user" + std::to_string(1000 + i) + "\n";
  write_file(disk.file("d.DIC"), main_list);
  write_file(disk.file("d.USR"), user);
  write_file(disk.file("d.TRI"), kOldTrie);
  write_file(disk.file("spare"), std::string(4096 * static_cast<std::size_t>(free_pages), 's'));
  disk.fill("filler");
  ASSERT_EQ(::unlink(disk.file("spare").c_str()), 0);
  RunResult r = run_program(TRIEMILL_BINARY, {disk.file("d"), "-o"}, {.input = "y"});
  EXPECT_EQ(r.exit_code, 1);
  const std::string failed = free_pages == 0
                                 ? "Cannot write file '" + disk.file("d.DI$") + "'!\n"
                                 : "Cannot append to file '" + disk.file("d.DIC") + "'!\n";
  EXPECT_TRUE(ends_with(r.out, failed + "ERROR: Cannot open file '" + disk.file("d.USR") + "'.\n"))
      << r.out;
  EXPECT_EQ(r.out.find("Done."), std::string::npos);
  EXPECT_EQ(read_file(disk.file("d.DIC")), main_list);
  EXPECT_EQ(read_file(disk.file("d.USR")), user);
  EXPECT_EQ(read_file(disk.file("d.TRI")), kOldTrie);
  for (const char* left : {"d.TR$", "d.DI$", "d.LK$"})
    EXPECT_FALSE(file_exists(disk.file(left))) << left;
}

INSTANTIATE_TEST_SUITE_P(Tmpfs, MainListFullDisk, ::testing::Values(0, 1, 2),
                         [](const auto& info) { return std::to_string(info.param) + "FreePages"; });

}  // namespace
}  // namespace triemill::testing
