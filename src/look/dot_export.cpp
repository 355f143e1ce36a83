#include "look/dot_export.h"

#include <string>

#include "common/utf8.h"
#include "look/letter_text.h"

namespace triemill::look {
namespace {

// The letter as a dot string's contents: printable ASCII as itself
// (quote and backslash escaped); with `encoding` a byte from 0x80 up as
// its character in UTF-8 when that is printable (not a C0 or C1 control);
// other bytes as 0xNN.
std::string dot_letter(std::uint8_t c, WordEncoding* encoding) {
  if (c == '"' || c == '\\') return std::string{'\\', static_cast<char>(c)};
  if (c > 0x20 && c < 0x7F) return std::string(1, static_cast<char>(c));
  std::string utf8;
  if (c >= 0x80 && encoding != nullptr &&
      !encoding->to_utf8(std::string_view(reinterpret_cast<const char*>(&c), 1), utf8)) {
    const long character = decode_utf8(utf8);
    if (character > 0xA0 && utf8.size() == utf8_length(character)) return utf8;
  }
  return hex_byte(c);
}

void node_name(Console& out, std::uint32_t i) { out << 'r' << static_cast<long>(i); }

// What one drawing shows: the records in it (in record order), and the
// record at its top, whose own alternatives stay out unless drawn.
struct Drawing {
  const TrieFile& file;
  std::vector<std::uint32_t> records;
  std::vector<bool> in;  // by record: drawn
  std::uint32_t root = 0;
  WordEncoding* encoding = nullptr;  // how letters from 0x80 up are shown
};

// For each drawn record, the first record of the chain it was first met
// in (chains taken in record order of their first record), or -1. A chain
// is followed only through drawn records.
std::vector<long> chain_of(const Drawing& d) {
  const TrieFile& file = d.file;
  const std::uint32_t n = file.size();
  std::vector<long> chain(n, -1);
  std::vector<bool> is_start(n, false);
  is_start[d.root] = true;
  for (std::uint32_t i : d.records) {
    const TrieRecord& r = file[i];
    if (r.is_jump()) {
      is_start[r.link] = true;
    } else if (r.has_child() && !file[i + 1].is_jump()) {
      is_start[i + 1] = true;
    }
  }
  for (std::uint32_t s : d.records) {
    if (!is_start[s]) continue;
    // A checked chain has fewer than 256 records.
    std::uint32_t i = s;
    for (int steps = 0; steps < 256 && chain[i] < 0; ++steps) {
      chain[i] = s;
      if (file[i].link == 0 || !d.in[file[i].link]) break;
      i = file[i].link;
    }
  }
  return chain;
}

void write_edge(Console& out, std::uint32_t from, std::uint32_t to, std::string_view style) {
  out << "  ";
  node_name(out, from);
  out << " -> ";
  node_name(out, to);
  out << style << ";\n";
}

constexpr std::string_view kLegend =
    "  subgraph cluster_legend {\n"
    "    label=\"legend\"; fontname=\"monospace\"; color=gray;\n"
    "    legend_word [label=\"double border:\\na word ends here\", peripheries=2];\n"
    "    legend_jump [label=\"dashed: a jump into\\na shared sub-trie\", shape=ellipse, "
    "style=dashed];\n"
    "    legend_edges [shape=plaintext, label=\"solid: next letter\\l"
    "blue: alternative letter\\ldashed: the shared sub-trie\\l";
// The legend's last line where chains share a tail, and its end.
constexpr std::string_view kLegendTails = "bold blue: into the tail of\\lanother chain\\l";
constexpr std::string_view kLegendEnd = "\"];\n  }\n";

// Writes the drawing; `root_label` (when not empty) replaces the root's
// letter in its label. With `below` (the part under a prefix) a shared
// chain is placed below the jumps into it, and a legend is drawn.
void draw(const Drawing& d, std::string_view root_label, bool below, Console& out) {
  const TrieFile& file = d.file;
  out << "digraph trie {\n"
         "  // solid: next level; blue: next alternative; dashed: jump\n"
         "  node [shape=box, fontname=\"monospace\"];\n";
  for (std::uint32_t i : d.records) {
    const TrieRecord& r = file[i];
    out << "  ";
    node_name(out, i);
    out << " [label=\"" << static_cast<long>(i) << ": ";
    if (r.is_jump()) {
      out << "jump\", shape=ellipse, style=dashed];\n";
      continue;
    }
    if (i == d.root && !root_label.empty()) {
      for (char c : root_label) out << dot_letter(static_cast<std::uint8_t>(c), d.encoding);
    } else {
      out << dot_letter(r.letter, d.encoding);
    }
    out << '"' << (r.word_end() ? ", peripheries=2" : "") << "];\n";
  }
  const std::vector<long> chain = chain_of(d);
  // An alternative that leads into a chain first met elsewhere: a tail
  // the two chains share (--share-tails).
  bool shared_tails = false;
  for (std::uint32_t i : d.records) {
    const TrieRecord& r = file[i];
    if (r.is_jump()) {
      write_edge(out, i, r.link, below ? " [style=dashed]" : " [style=dashed, constraint=false]");
      continue;
    }
    if (r.has_child()) write_edge(out, i, i + 1, "");
    if (r.link == 0 || !d.in[r.link]) continue;
    const bool into_tail = chain[i] >= 0 && chain[r.link] != chain[i];
    shared_tails = shared_tails || into_tail;
    write_edge(out, i, r.link,
               into_tail ? " [color=blue, style=bold, constraint=false, label=\"shared tail\"]"
                         : " [color=blue, constraint=false]");
  }
  std::vector<std::vector<std::uint32_t>> members(file.size());
  for (std::uint32_t i : d.records) {
    if (chain[i] >= 0) members[static_cast<std::size_t>(chain[i])].push_back(i);
  }
  for (const std::vector<std::uint32_t>& same : members) {
    if (same.empty()) continue;
    out << "  { rank=same;";
    for (std::uint32_t i : same) {
      out << ' ';
      node_name(out, i);
      out << ';';
    }
    out << " }\n";
  }
  if (below) out << kLegend << (shared_tails ? kLegendTails : "") << kLegendEnd;
  out << "}\n";
}

}  // namespace

void write_dot(const TrieFile& file, Console& out, WordEncoding* encoding) {
  Drawing d{file, {}, std::vector<bool>(file.size(), true), 0, encoding};
  d.records.reserve(file.size());
  for (std::uint32_t i = 0; i < file.size(); ++i) d.records.push_back(i);
  draw(d, "", false, out);
}

std::vector<std::uint32_t> records_below(const TrieFile& file, std::uint32_t root) {
  std::vector<bool> seen(file.size(), false);
  std::vector<std::uint32_t> pending;
  seen[root] = true;
  if (file[root].has_child()) pending.push_back(root + 1);
  while (!pending.empty()) {
    const std::uint32_t i = pending.back();
    pending.pop_back();
    if (seen[i]) continue;
    seen[i] = true;
    const TrieRecord& r = file[i];
    if (r.link != 0) pending.push_back(r.link);
    if (!r.is_jump() && r.has_child()) pending.push_back(i + 1);
  }
  std::vector<std::uint32_t> drawn;
  for (std::uint32_t i = 0; i < file.size(); ++i) {
    if (seen[i]) drawn.push_back(i);
  }
  return drawn;
}

void write_dot_below(const TrieFile& file, std::uint32_t root, std::string_view prefix,
                     const std::vector<std::uint32_t>& drawn, Console& out,
                     WordEncoding* encoding) {
  Drawing d{file, drawn, std::vector<bool>(file.size(), false), root, encoding};
  for (std::uint32_t i : drawn) d.in[i] = true;
  draw(d, prefix, true, out);
}

}  // namespace triemill::look
