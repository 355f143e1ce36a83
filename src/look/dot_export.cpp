#include "look/dot_export.h"

#include <string>
#include <vector>

#include "look/letter_text.h"

namespace triemill::look {
namespace {

// The letter as a dot string's contents: printable ASCII as itself
// (quote and backslash escaped), other bytes as 0xNN.
std::string dot_letter(std::uint8_t c) {
  if (c == '"' || c == '\\') return std::string{'\\', static_cast<char>(c)};
  if (c > 0x20 && c < 0x7F) return std::string(1, static_cast<char>(c));
  return hex_byte(c);
}

void node_name(Console& out, std::uint32_t i) { out << 'r' << static_cast<long>(i); }

// For each record, the first record of the chain it was first met in
// (chains taken in record order of their first record), or -1.
std::vector<long> chain_of(const TrieFile& file) {
  const std::uint32_t n = file.size();
  std::vector<long> chain(n, -1);
  std::vector<bool> is_start(n, false);
  is_start[0] = true;
  for (std::uint32_t i = 0; i < n; ++i) {
    const TrieRecord& r = file[i];
    if (r.is_jump()) {
      is_start[r.link] = true;
    } else if (r.has_child() && !file[i + 1].is_jump()) {
      is_start[i + 1] = true;
    }
  }
  for (std::uint32_t s = 0; s < n; ++s) {
    if (!is_start[s]) continue;
    // A checked chain has fewer than 256 records.
    std::uint32_t i = s;
    for (int steps = 0; steps < 256 && chain[i] < 0; ++steps) {
      chain[i] = s;
      if (file[i].link == 0) break;
      i = file[i].link;
    }
  }
  return chain;
}

}  // namespace

void write_dot(const TrieFile& file, Console& out) {
  const std::uint32_t n = file.size();
  out << "digraph trie {\n"
         "  // solid: next level; blue: next alternative; dashed: jump\n"
         "  node [shape=box, fontname=\"monospace\"];\n";
  for (std::uint32_t i = 0; i < n; ++i) {
    const TrieRecord& r = file[i];
    out << "  ";
    node_name(out, i);
    out << " [label=\"" << static_cast<long>(i) << ": ";
    if (r.is_jump()) {
      out << "jump\", shape=ellipse, style=dashed];\n";
    } else {
      out << dot_letter(r.letter) << '"' << (r.word_end() ? ", peripheries=2" : "") << "];\n";
    }
  }
  for (std::uint32_t i = 0; i < n; ++i) {
    const TrieRecord& r = file[i];
    if (r.is_jump()) {
      out << "  ";
      node_name(out, i);
      out << " -> ";
      node_name(out, r.link);
      out << " [style=dashed, constraint=false];\n";
      continue;
    }
    if (r.has_child()) {
      out << "  ";
      node_name(out, i);
      out << " -> ";
      node_name(out, i + 1);
      out << ";\n";
    }
    if (r.link != 0) {
      out << "  ";
      node_name(out, i);
      out << " -> ";
      node_name(out, r.link);
      out << " [color=blue, constraint=false];\n";
    }
  }
  const std::vector<long> chain = chain_of(file);
  std::vector<std::vector<std::uint32_t>> members(n);
  for (std::uint32_t i = 0; i < n; ++i) {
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
  out << "}\n";
}

}  // namespace triemill::look
