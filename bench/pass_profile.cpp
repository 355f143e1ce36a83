// pass_profile: times each pass of a compilation in-process, the way the
// driver runs them with -o, and separately the cost of producing their
// progress output.
//
//   pass_profile LIST [RUNS]
//
// LIST is a word list (read like BASE.DIC); RUNS (default 7) full runs are
// made, each on fresh state, with the output going to a Console on
// /dev/null, and the median of each pass is printed. "writing" is the cost
// of encoding the records and writing them to a scratch trie file, which
// the driver does after sorting and again after the fixup.
//
// The printing cost is measured apart: one more run captures each pass's
// output in memory, and that text is then replayed through a Console on
// /dev/null line by line (a line ending in '\r' as a progress line), once
// with each line as one text and once with every number in it formatted
// by the Console again, as most passes do. The replay times estimate how
// much of each pass's time is printing. The peak memory after each pass
// comes from the first run (getrusage).
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/file_io.h"
#include "common/status.h"
#include "compress/compression.h"
#include "output/link_fixup.h"
#include "output/record_list.h"
#include "output/serialiser.h"
#include "trie/trie_builder.h"
#include "trie/unit_store.h"
#include "format/word_reader.h"

namespace {

using Clock = std::chrono::steady_clock;
using triemill::Console;

enum Pass { kBuild, kCompress, kSort, kFixup, kWrite, kPassCount };
constexpr const char* kPassNames[kPassCount] = {"building", "compression", "serialisation",
                                                "fixup", "writing"};

[[noreturn]] void die(const std::string& message) {
  std::fprintf(stderr, "pass_profile: %s\n", message.c_str());
  std::exit(1);
}

void check(const triemill::Status& s, const char* pass) {
  if (s) die(std::string(pass) + " failed: " + s->message);
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

long peak_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// One compilation with -o. `consoles[p]` receives the output of pass p.
// Returns the time of each pass in seconds.
std::vector<double> compile_once(const std::string& list, const std::string& scratch,
                                 Console* const consoles[kPassCount], long* units,
                                 long* records_out, long peak_kib[kPassCount]) {
  std::vector<double> t(kPassCount, 0.0);
  triemill::UnitStore store;
  triemill::RecordList records;
  triemill::File trie = triemill::create_read_write(scratch, true);
  if (!trie.is_open()) die("cannot create " + scratch);

  auto write_records = [&] {
    const Clock::time_point start = Clock::now();
    if (!records.write_to(trie)) die("cannot write " + scratch);
    t[kWrite] += seconds_since(start);
  };

  {
    triemill::File file = triemill::open_for_reading(list);
    if (!file.is_open()) die("cannot open " + list);
    const Clock::time_point start = Clock::now();
    triemill::WordReader reader(file);
    check(triemill::build_trie(reader, list, store, 0, *consoles[kBuild]), "building");
    t[kBuild] = seconds_since(start);
  }
  peak_kib[kBuild] = peak_rss_kib();
  {
    const Clock::time_point start = Clock::now();
    triemill::CompressionCounts counts;
    check(triemill::compress_trie(store, *consoles[kCompress], counts), "compression");
    t[kCompress] = seconds_since(start);
  }
  peak_kib[kCompress] = peak_rss_kib();
  {
    const Clock::time_point start = Clock::now();
    check(triemill::serialise_trie(store, records, *consoles[kSort]), "serialisation");
    t[kSort] = seconds_since(start);
  }
  peak_kib[kSort] = peak_rss_kib();
  write_records();
  {
    const Clock::time_point start = Clock::now();
    check(triemill::fix_links(store, records, *consoles[kFixup]), "fixup");
    t[kFixup] = seconds_since(start);
  }
  peak_kib[kFixup] = peak_rss_kib();
  write_records();
  peak_kib[kWrite] = peak_rss_kib();
  for (int p = 0; p < kPassCount; ++p) consoles[p]->flush();
  if (!trie.close()) die("cannot close " + scratch);
  *units = store.count();
  *records_out = static_cast<long>(records.size());
  return t;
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
  return static_cast<long>(std::count_if(text.begin(), text.end(),
                                         [](char c) { return c == '\r' || c == '\n'; }));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) die("usage: pass_profile LIST [RUNS]");
  const std::string list = argv[1];
  const int runs = argc == 3 ? std::atoi(argv[2]) : 7;
  if (runs < 1) die("RUNS must be at least 1");

  char dir_template[] = "/tmp/pass_profile.XXXXXX";
  const char* dir = mkdtemp(dir_template);
  if (dir == nullptr) die("cannot create a scratch directory");
  const std::string scratch = std::string(dir) + "/profile.TRI";

  const int null_fd = ::open("/dev/null", O_WRONLY);
  if (null_fd < 0) die("cannot open /dev/null");

  std::vector<std::vector<double>> times(kPassCount);
  long units = 0;
  long records = 0;
  long peak_kib[kPassCount] = {};
  long later_peak_kib[kPassCount] = {};
  for (int r = 0; r < runs; ++r) {
    Console out(null_fd);
    Console* consoles[kPassCount] = {&out, &out, &out, &out, &out};
    // The process's peak memory only grows: it is meaningful after each
    // pass of the first run only.
    const std::vector<double> t =
        compile_once(list, scratch, consoles, &units, &records, r == 0 ? peak_kib : later_peak_kib);
    for (int p = 0; p < kPassCount; ++p) times[p].push_back(t[p]);
  }

  // One more run with each pass's output captured, then its replay.
  Console c0(-1), c1(-1), c2(-1), c3(-1), c4(-1);
  Console* captured[kPassCount] = {&c0, &c1, &c2, &c3, &c4};
  long ignored_peak[kPassCount] = {};
  compile_once(list, scratch, captured, &units, &records, ignored_peak);
  std::vector<std::vector<double>> replay_times(kPassCount);
  std::vector<std::vector<double>> format_times(kPassCount);
  for (int r = 0; r < runs; ++r) {
    for (int p = 0; p < kPassCount; ++p) {
      for (bool numbers : {false, true}) {
        Console out(null_fd);
        const Clock::time_point start = Clock::now();
        replay(captured[p]->captured(), out, numbers);
        (numbers ? format_times : replay_times)[p].push_back(seconds_since(start));
      }
    }
  }
  ::unlink(scratch.c_str());
  ::rmdir(dir);
  ::close(null_fd);

  std::printf("pass profile of %s: %ld units, %ld records, median of %d runs\n", list.c_str(),
              units, records, runs);
  std::printf("%-14s %9s %7s %9s %10s %9s %10s %9s\n", "pass", "ms", "share", "lines", "bytes",
              "print ms", "+fmt ms", "peak KiB");
  double total = 0;
  double total_printing = 0;
  double total_formatting = 0;
  for (int p = 0; p < kPassCount; ++p) total += median(times[p]);
  for (int p = 0; p < kPassCount; ++p) {
    const double ms = median(times[p]) * 1000;
    const double printing = median(replay_times[p]) * 1000;
    const double formatting = median(format_times[p]) * 1000;
    total_printing += printing;
    total_formatting += formatting;
    const std::string& text = captured[p]->captured();
    std::printf("%-14s %9.2f %6.1f%% %9ld %10zu %9.2f %10.2f %9ld\n", kPassNames[p], ms,
                100.0 * ms / (total * 1000), count_lines(text), text.size(), printing, formatting,
                peak_kib[p]);
  }
  std::printf("%-14s %9.2f %6.1f%% %9s %10s %9.2f %10.2f\n", "total", total * 1000, 100.0, "", "",
              total_printing, total_formatting);
  std::printf(
      "print ms: the pass's output replayed line by line through a Console on /dev/null\n"
      "(%.1f%% of the passes' time); +fmt ms: the same with every number in it formatted\n"
      "by the Console again (%.1f%%). Both are upper bounds for compression, which composes\n"
      "its lines itself and hands them to the Console in batches.\n"
      "peak KiB: the process's peak resident memory after each pass of the first run.\n",
      100.0 * total_printing / (total * 1000), 100.0 * total_formatting / (total * 1000));
  return 0;
}
