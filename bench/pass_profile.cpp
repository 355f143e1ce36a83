// pass_profile: times each pass of a compilation in-process, the way the
// driver runs them with -o (through compile_passes, with the program's
// allocator setting), and separately the cost of producing their progress
// output.
//
//   pass_profile [--large] LIST [RUNS]
//
// LIST is a word list (read like BASE.DIC); --large lets trie building use
// as many units as `triemill --large` does. RUNS (default 7) full runs are
// made, each on fresh state, with the output going to a Console on
// /dev/null, and the median of each pass is printed. A pass's time and
// output include its heading line. "writing" is the cost of encoding the
// records and writing them to a scratch trie file, which the driver does
// once after the fixup.
//
// The printing cost is measured apart: one more run captures the output in
// memory, cut at the pass boundaries, and each pass's text is then replayed
// through a Console on /dev/null line by line (a line ending in '\r' as a
// progress line), once with each line as one text and once with every
// number in it formatted by the Console again, as most passes do. The
// replay times estimate how much of each pass's time is printing. Beside
// each pass's time stand the share of it spent in the kernel and the page
// faults it took (minor and major), medians of the runs as well, and the
// peak memory after each pass of the first run (times and faults from
// getrusage, the peak from /proc/self/status).
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.h"
#include "common/file_io.h"
#include "common/status.h"
#include "common/utf8_scan.h"
#include "driver/compile_passes.h"

namespace {

using Clock = std::chrono::steady_clock;
using triemill::Console;
using triemill::Pass;

// The rows of the profile: the passes that run with -o, then the writing
// of the trie file.
constexpr Pass kTimedPasses[] = {Pass::kBuild, Pass::kCompress, Pass::kSerialise, Pass::kFixLinks};
constexpr int kWrite = 4;
constexpr int kRowCount = 5;

const char* row_name(int row) { return row == kWrite ? "writing" : pass_name(kTimedPasses[row]); }

int row_of(Pass pass) {
  for (int row = 0; row < kWrite; ++row) {
    if (kTimedPasses[row] == pass) return row;
  }
  return -1;
}

[[noreturn]] void die(const std::string& message) {
  std::fprintf(stderr, "pass_profile: %s\n", message.c_str());
  std::exit(1);
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

rusage usage_now() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage;
}

double system_seconds(const rusage& usage) {
  return static_cast<double>(usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_stime.tv_usec) / 1e6;
}

// What the process used from `before` to `after`, as one row of the
// profile counts it.
struct Usage {
  double system_seconds = 0;
  double minor_faults = 0;
  double major_faults = 0;
};

Usage usage_between(const rusage& before, const rusage& after) {
  return {system_seconds(after) - system_seconds(before),
          static_cast<double>(after.ru_minflt - before.ru_minflt),
          static_cast<double>(after.ru_majflt - before.ru_majflt)};
}

// The process's peak resident memory in KiB (VmHWM). getrusage's
// ru_maxrss will not do: a process started by fork and exec keeps the
// peak of the one that started it (a shell holding a large script's
// data), so start_peak_count() first sets the peak back to what is
// resident now.
void start_peak_count() {
  const int fd = ::open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
  if (fd < 0) return;
  const bool written = ::write(fd, "5", 1) == 1;
  ::close(fd);
  if (!written) std::fprintf(stderr, "pass_profile: the peak memory counts from the start\n");
}

long peak_kib_now(const rusage& usage) {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return usage.ru_maxrss;
  char line[256];
  long kib = usage.ru_maxrss;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
  }
  std::fclose(status);
  return kib;
}

// What one compilation measured, by row.
struct Measures {
  std::vector<double> seconds = std::vector<double>(kRowCount, 0.0);
  Usage usage[kRowCount] = {};
  long peak_kib[kRowCount] = {};
  // For a Console that captures: where each row's output begins and ends
  // in its captured text.
  std::size_t output_begin[kRowCount] = {};
  std::size_t output_end[kRowCount] = {};
};

// Times each pass as compile_passes runs it.
class PassTimer : public triemill::PassObserver {
 public:
  PassTimer(const Console& out, Measures& m) : out_(out), m_(m) {}

  void began(Pass pass) override {
    row_ = row_of(pass);
    if (row_ < 0) die(std::string("unexpected pass: ") + pass_name(pass));
    m_.output_begin[row_] = out_.captured().size();
    start_usage_ = usage_now();
    start_ = Clock::now();
  }

  triemill::Status ended(Pass) override {
    m_.seconds[row_] = seconds_since(start_);
    const rusage end = usage_now();
    m_.usage[row_] = usage_between(start_usage_, end);
    m_.peak_kib[row_] = peak_kib_now(end);
    m_.output_end[row_] = out_.captured().size();
    return std::nullopt;
  }

 private:
  const Console& out_;
  Measures& m_;
  int row_ = 0;
  rusage start_usage_{};
  Clock::time_point start_;
};

// One compilation with -o, its output to `out`.
Measures compile_once(const std::string& list, bool large, const std::string& scratch, Console& out,
                      long* units, long* records) {
  Measures m;
  triemill::CompiledTrie trie;
  triemill::File file = triemill::open_for_reading(list);
  if (!file.is_open()) die("cannot open " + list);
  triemill::PassSettings settings;
  settings.optimize = true;
  settings.max_unit_index = triemill::max_unit_index(large);
  PassTimer timer(out, m);
  triemill::Utf8Scan scan;  // as the driver watches the list
  if (triemill::Status s = triemill::compile_passes(triemill::WordSource::of_file(file, &scan),
                                                    list, settings, out, trie, &timer)) {
    die("the passes failed: " + s->message);
  }
  if (!file.close()) die("cannot read " + list);

  triemill::File trie_file = triemill::create_read_write(scratch, true);
  if (!trie_file.is_open()) die("cannot create " + scratch);
  const rusage start_usage = usage_now();
  const Clock::time_point start = Clock::now();
  if (!trie.records.write_to(trie_file)) die("cannot write " + scratch);
  m.seconds[kWrite] = seconds_since(start);
  const rusage end = usage_now();
  m.usage[kWrite] = usage_between(start_usage, end);
  m.peak_kib[kWrite] = peak_kib_now(end);
  out.flush();
  if (!trie_file.close()) die("cannot close " + scratch);
  *units = trie.units.count();
  *records = static_cast<long>(trie.records.size());
  return m;
}

// Appends the pieces of `line` to `sink`: runs of digits as numbers,
// everything else as text.
template <typename Sink>
void replay_pieces(std::string_view line, Sink&& sink) {
  std::size_t i = 0;
  while (i < line.size()) {
    std::size_t j = i;
    if (line[i] >= '0' && line[i] <= '9') {
      long value = 0;
      while (j < line.size() && line[j] >= '0' && line[j] <= '9' && j - i < 18) {
        value = value * 10 + (line[j] - '0');
        ++j;
      }
      sink << value;
    } else {
      while (j < line.size() && !(line[j] >= '0' && line[j] <= '9')) ++j;
      sink << line.substr(i, j - i);
    }
    i = j;
  }
}

// Sends `text` through `out` line by line: a line ending in '\r' as a
// progress line, any other as plain text; with `numbers`, every run of
// digits is formatted as a number again, else each line is one text.
void replay(const std::string& text, Console& out, bool numbers) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = start;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
    if (end < text.size()) ++end;
    const std::string_view line = std::string_view(text).substr(start, end - start);
    if (line.back() == '\r') {
      if (numbers) {
        replay_pieces(line, out.progress());
      } else {
        out.progress() << line;
      }
    } else if (numbers) {
      replay_pieces(line, out);
    } else {
      out << line;
    }
    start = end;
  }
  out.flush();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

long count_lines(const std::string& text) {
  return static_cast<long>(
      std::count_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }));
}

}  // namespace

int main(int argc, char** argv) {
  const bool large = argc > 1 && std::string_view(argv[1]) == "--large";
  const int first = large ? 2 : 1;
  if (argc < first + 1 || argc > first + 2) die("usage: pass_profile [--large] LIST [RUNS]");
  const std::string list = argv[first];
  const int runs = argc == first + 2 ? std::atoi(argv[first + 1]) : 7;
  if (runs < 1) die("RUNS must be at least 1");
  triemill::configure_allocator();
  start_peak_count();

  char dir_template[] = "/tmp/pass_profile.XXXXXX";
  const char* dir = mkdtemp(dir_template);
  if (dir == nullptr) die("cannot create a scratch directory");
  const std::string scratch = std::string(dir) + "/profile.TRI";

  const int null_fd = ::open("/dev/null", O_WRONLY);
  if (null_fd < 0) die("cannot open /dev/null");

  std::vector<std::vector<double>> times(kRowCount);
  std::vector<std::vector<double>> system_times(kRowCount);
  std::vector<std::vector<double>> minor_faults(kRowCount);
  std::vector<std::vector<double>> major_faults(kRowCount);
  long units = 0;
  long records = 0;
  long peak_kib[kRowCount] = {};
  for (int r = 0; r < runs; ++r) {
    Console out(null_fd);
    const Measures m = compile_once(list, large, scratch, out, &units, &records);
    for (int p = 0; p < kRowCount; ++p) {
      times[p].push_back(m.seconds[p]);
      system_times[p].push_back(m.usage[p].system_seconds);
      minor_faults[p].push_back(m.usage[p].minor_faults);
      major_faults[p].push_back(m.usage[p].major_faults);
    }
    // The process's peak memory only grows: it is meaningful after each
    // pass of the first run only.
    if (r == 0) std::copy(std::begin(m.peak_kib), std::end(m.peak_kib), peak_kib);
  }

  // One more run with the output captured, then each pass's replay.
  Console capture(-1);
  const Measures cut = compile_once(list, large, scratch, capture, &units, &records);
  std::vector<std::string> texts(kRowCount);
  for (int p = 0; p < kRowCount; ++p) {
    texts[p] =
        capture.captured().substr(cut.output_begin[p], cut.output_end[p] - cut.output_begin[p]);
  }
  std::vector<std::vector<double>> replay_times(kRowCount);
  std::vector<std::vector<double>> format_times(kRowCount);
  for (int r = 0; r < runs; ++r) {
    for (int p = 0; p < kRowCount; ++p) {
      for (bool numbers : {false, true}) {
        Console out(null_fd);
        const Clock::time_point start = Clock::now();
        replay(texts[p], out, numbers);
        (numbers ? format_times : replay_times)[p].push_back(seconds_since(start));
      }
    }
  }
  ::unlink(scratch.c_str());
  ::rmdir(dir);
  ::close(null_fd);

  std::printf("pass profile of %s%s: %ld units, %ld records, median of %d runs\n", list.c_str(),
              large ? " (--large)" : "", units, records, runs);
  std::printf("%-14s %9s %7s %6s %8s %6s %9s %10s %9s %10s %9s\n", "pass", "ms", "share", "sys",
              "minflt", "majflt", "lines", "bytes", "print ms", "+fmt ms", "peak KiB");
  double total = 0;
  double total_system = 0;
  double total_minor = 0;
  double total_major = 0;
  double total_printing = 0;
  double total_formatting = 0;
  for (int p = 0; p < kRowCount; ++p) total += median(times[p]);
  for (int p = 0; p < kRowCount; ++p) {
    const double ms = median(times[p]) * 1000;
    const double system = median(system_times[p]) * 1000;
    const double minor = median(minor_faults[p]);
    const double major = median(major_faults[p]);
    const double printing = median(replay_times[p]) * 1000;
    const double formatting = median(format_times[p]) * 1000;
    total_system += system;
    total_minor += minor;
    total_major += major;
    total_printing += printing;
    total_formatting += formatting;
    const std::string& text = texts[p];
    std::printf("%-14s %9.2f %6.1f%% %5.1f%% %8.0f %6.0f %9ld %10zu %9.2f %10.2f %9ld\n",
                row_name(p), ms, 100.0 * ms / (total * 1000), ms > 0 ? 100.0 * system / ms : 0.0,
                minor, major, count_lines(text), text.size(), printing, formatting, peak_kib[p]);
  }
  std::printf("%-14s %9.2f %6.1f%% %5.1f%% %8.0f %6.0f %9s %10s %9.2f %10.2f\n", "total",
              total * 1000, 100.0, 100.0 * total_system / (total * 1000), total_minor, total_major,
              "", "", total_printing, total_formatting);
  std::printf(
      "print ms: the pass's output replayed line by line through a Console on /dev/null\n"
      "(%.1f%% of the passes' time); +fmt ms: the same with every number in it formatted\n"
      "by the Console again (%.1f%%). Both are upper bounds for compression, which composes\n"
      "its lines itself and hands them to the Console in batches.\n"
      "sys: the share of the pass's time spent in the kernel; minflt, majflt: the page\n"
      "faults it took, minor and major (each the median of the runs).\n"
      "peak KiB: the process's peak resident memory after each pass of the first run.\n",
      100.0 * total_printing / (total * 1000), 100.0 * total_formatting / (total * 1000));
  return 0;
}
