#include "in_process.h"

#include <vector>

#include "output/link_fixup.h"
#include "output/record_list.h"
#include "output/serialiser.h"
#include "trie/trie_builder.h"
#include "trie/unit_listing.h"
#include "format/word_reader.h"
#include "unit_reference.h"

namespace triemill::testing {
namespace {

std::string bytes_of(const RecordList& records) {
  const std::vector<std::uint8_t> b = trie_file_bytes(records);
  return std::string(b.begin(), b.end());
}

}  // namespace

InProcessResult compile_in_process(std::string_view text, bool optimize, int verbosity) {
  InProcessResult r;
  Console out(-1);
  RecordList records;
  WordReader reader(text);
  r.status = build_trie(reader, "list", r.units, verbosity, out);
  if (!r.status && optimize) r.status = compress_trie(r.units, out, r.counts);
  if (!r.status && verbosity != 0) list_units(r.units, out);
  if (!r.status) r.status = serialise_trie(r.units, records, out);
  if (!r.status) r.status = fix_links(r.units, records, out);
  r.trie_file = bytes_of(records);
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
