/*
 * Makes one pass over the records to count jumps and word ends, and takes the remaining counts
 * from the trie's shape. What sharing saved is worked out from the two before the output form is
 * chosen, so the table and the JSON object give the same figures.
 */
#include "look/stats_command.h"

#include <string_view>

#include "look/json_text.h"
#include "look/trie_shape.h"

namespace triemill::look {
namespace {

// A line of the table: the label, padded to 21 columns, and the value.
void line(Console& out, std::string_view label, long value) {
  out << label;
  // A label of 21 characters or more gets no space before its value.
  for (std::size_t k = label.size(); k < 21; ++k) out << ' ';
  out << value << '\n';
}

}  // namespace

int run_stats(LookContext& context, const TrieFile& file, bool json) {
  Console& out = context.out;
  long jumps = 0;
  long word_ends = 0;
  for (const TrieRecord& r : file.records) {
    if (r.is_jump()) ++jumps;
    if (r.word_end()) ++word_ends;
  }
#ifdef TRIEMILL_UNCHECKED_LOAD
  const TrieShape s = unchecked_shape(file.records);
#else
  const TrieShape& s = file.shape;
#endif
  const long records = static_cast<long>(file.size());
  const long plain = static_cast<long>(s.plain_records);
  // Signed, so a file with more records than its plain trie gives a negative saving, printed as it
  // is but without a percentage.
  const long saved = plain - records;
  const long saved_bytes = saved * static_cast<long>(TrieRecord::kEncodedLength);
  const bool has_share = plain > 0 && saved >= 0;
  // Files that share chain tails (--share-tails) have a line more.
  const long tails = static_cast<long>(s.tail_saved_records);
  // Tenths of a percent in whole numbers; adding half of plain rounds to the nearest. With plain 3
  // and records 1, saved is 2 and (2000 + 1) / 3 gives 667, shown as 66.7%. has_share keeps out a
  // division by zero and a negative remainder in the table.
  const long tenths = has_share ? (saved * 1000 + plain / 2) / plain : 0;
  if (json) {
    JsonObject o(out);
    o.number("records", records);
    o.number("jump_records", jumps);
    o.number("word_ends", word_ends);
    o.number("words", static_cast<long>(s.words));
    o.number("chains", static_cast<long>(s.chains));
    o.number("longest_chain", static_cast<long>(s.longest_chain));
    o.number("depth", static_cast<long>(s.depth));
    o.number("unreached_records", records - static_cast<long>(s.reached));
    o.number("plain_trie_records", plain);
    o.number("saved_records", saved);
    o.number("saved_bytes", saved_bytes);
    // This key is left out when zero, while saved_percent stays, as null when there is no share.
    if (tails != 0) o.number("tails_shared_saved_records", tails);
    if (has_share) {
      o.tenths("saved_percent", tenths);
    } else {
      o.null("saved_percent");
    }
    o.finish();
    return kLookOk;
  }
  line(out, "records:", records);
  line(out, "jump records:", jumps);
  line(out, "word ends:", word_ends);
  line(out, "words:", static_cast<long>(s.words));
  line(out, "chains:", static_cast<long>(s.chains));
  line(out, "longest chain:", static_cast<long>(s.longest_chain));
  line(out, "depth:", static_cast<long>(s.depth));
  line(out, "unreached records:", records - static_cast<long>(s.reached));
  line(out, "plain trie records:", plain);
  // Padded by hand to the same 21 columns, since line() ends the line after one number.
  out << "saved by sharing:    " << saved << " records, " << saved_bytes << " bytes";
  if (has_share) {
    out << " (" << tenths / 10 << '.' << tenths % 10 << "%)";
  }
  out << '\n';
  if (tails != 0) out << "tails shared:        " << tails << " records saved\n";
  return kLookOk;
}

}  // namespace triemill::look
