// Runs the compiler's passes in-process on a word list held in memory,
// through compile_passes() as the program does, for tests and the fuzzer.
#pragma once

#include <string>
#include <string_view>

#include "common/console.h"
#include "common/status.h"
#include "compress/compression.h"
#include "driver/compile_passes.h"
#include "trie/unit_store.h"

namespace triemill::testing {

struct InProcessResult {
  Status status;             // empty when every pass succeeded
  UnitStore units;           // the units when the run ended
  std::string trie_file;     // the trie file's bytes when the run ended
  CompressionCounts counts;  // with optimize
  long tails_saved = 0;      // with share_tails: the records the shared tails saved
  std::string output;        // everything the passes printed, their headings included
};

// Builds the trie of `text`, compresses it when `optimize`, lists the units
// when `verbosity` is not 0, serialises and fixes the links (see
// driver/compile_passes.h).
InProcessResult compile_in_process(std::string_view text, bool optimize, int verbosity = 0);
// The same with any settings (the unit limit, tail sharing).
InProcessResult compile_in_process(std::string_view text, const PassSettings& settings);

// The units that trie building makes of `text` (no later pass).
UnitStore build_units(std::string_view text);

}  // namespace triemill::testing
