/*
 * Runs all the passes, or trie building alone, on text in memory and hands back what they made.
 * The overload with a bool only fills in a PassSettings and calls the other, so both reach
 * compile_passes() the same way. What the passes print is collected by a local Console and
 * returned as text.
 */
#include "in_process.h"

#include <cstdint>
#include <vector>

#include "driver/compile_passes.h"
#include "format/word_reader.h"
#include "trie/trie_builder.h"
#include "unit_reference.h"

namespace triemill::testing {
namespace {

std::string bytes_of(const RecordList& records) {
  const std::vector<std::uint8_t> b = trie_file_bytes(records);
  return std::string(b.begin(), b.end());
}

}  // namespace

InProcessResult compile_in_process(std::string_view text, bool optimize, int verbosity) {
  PassSettings settings;
  settings.optimize = optimize;
  settings.verbosity = verbosity;
  return compile_in_process(text, settings);
}

InProcessResult compile_in_process(std::string_view text, const PassSettings& settings) {
  InProcessResult r;
  Console out(-1);
  CompiledTrie trie;
  r.status = compile_passes(WordSource::of_text(text), "list", settings, out, trie);
  // From here on nothing depends on the status, so a failed run also returns the units, counts and
  // output it had reached.
  r.units = std::move(trie.units);
  r.trie_file = bytes_of(trie.records);
  r.counts = trie.counts;
  r.tails_saved = trie.tails.saved();
  r.output = out.captured();
  return r;
}

UnitStore build_units(std::string_view text) {
  UnitStore store;
  Console out(-1);
  WordReader reader(text);
  (void)build_trie(reader, "list", store, 0, out);
  return store;
}

}  // namespace triemill::testing
