// The passes of one compilation, in their order, each with the line that
// heads it: trie building, compression (with -o), the unit listing (with a
// level), serialisation and the link fixup. The program, the in-process
// tests and the pass profiler all run them through compile_passes(), so
// that they run the same sequence.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/console.h"
#include "common/file_io.h"
#include "common/limits.h"
#include "common/status.h"
#include "common/utf8_scan.h"
#include "compress/compression.h"
#include "output/record_list.h"
#include "output/tail_sharing.h"
#include "trie/unit_store.h"

namespace triemill {

enum class Pass { kBuild, kCompress, kShareTails, kListUnits, kSerialise, kFixLinks };

// The pass's name, as the profiler shows it: "building", "compression",
// "tail sharing", "unit listing", "serialisation", "fixup".
const char* pass_name(Pass pass);

// Where the words come from: an open file (not owned), whose blocks are
// shown to `scan` when it is given, or a text in memory (a list converted
// whole), which must outlive the passes' first one.
struct WordSource {
  const File* file = nullptr;
  std::string_view text;  // without a file
  Utf8Scan* scan = nullptr;

  static WordSource of_file(const File& file, Utf8Scan* scan = nullptr) {
    return {&file, {}, scan};
  }
  static WordSource of_text(std::string_view text) { return {nullptr, text, nullptr}; }
};

// What the passes are asked to do.
struct PassSettings {
  bool optimize = false;  // compress the trie (-o)
  // The level: the unit listing when not 0, trie building's word lines
  // above 1.
  int verbosity = 0;
  // The highest unit index trie building may use: kMaxLargeUnitIndex with
  // --large.
  std::int32_t max_unit_index = kMaxUnitIndex;
  // With optimize: share chain tails (--share-tails) instead of whole
  // sub-tries only; the compression pass gives way to the tail sharing.
  bool share_tails = false;
};

// What the passes make. The units stay as the last pass left them, also
// after a stop (the program saves them to the unit file then).
struct CompiledTrie {
  UnitStore units;
  RecordList records;        // the trie file's records, after serialisation
  CompressionCounts counts;  // with optimize
  SharedTails tails;         // with share_tails
};

// Told of each pass that runs as it begins (before its heading line) and
// as it ends.
class PassObserver {
 public:
  virtual ~PassObserver() = default;
  virtual void began(Pass) {}
  // After the pass succeeded: a failure returned stops the passes with it,
  // as a failure of the pass itself would.
  virtual Status ended(Pass) { return std::nullopt; }
};

// Runs the passes on the words of `words` (named `list_name` in a read
// error) into `trie`, printing their headings, progress and closing lines
// to `out`:
//   Creating trie structure...      (trie building)
//   Compressing trie...             (with optimize, then its counts)
//   Sharing tails...                (with share_tails instead, then the
//                                    records saved)
//   (the unit listing, with a verbosity)
//   Sorting trie...                 (then " N units left after ...")
//   Updating links...
// Stops at the first pass that fails, with its failure; `observer`, when
// given, is told of every pass that runs. Throws std::bad_alloc when
// memory runs out.
Status compile_passes(const WordSource& words, const std::string& list_name,
                      const PassSettings& settings, Console& out, CompiledTrie& trie,
                      PassObserver* observer = nullptr);

// Sets the allocator up for a compilation: every large block goes back to
// the system when it is freed, so that the memory a run holds is at most
// that of its largest pass, not what the passes before it left (by default
// the allocator raises this bound to the size of a block freed and then
// keeps blocks below it). For the program and the profiler, before any
// pass.
void configure_allocator();

}  // namespace triemill
