// A Graphviz drawing of a small trie file, for a person to see what was
// shared: one node per record (labelled with its number and letter, a
// double border where a word ends, an ellipse for a jump), solid edges to
// the next level, blue edges to the next alternative, dashed edges from a
// jump to the chain it stands for. The records of one chain share a rank.
#pragma once

#include <cstdint>

#include "common/console.h"
#include "look/trie_file.h"

namespace triemill::look {

// The most records a drawing is made of; larger files are refused.
inline constexpr std::uint32_t kMaxDotRecords = 4000;

// Writes the drawing of `file` in the dot language to `out`. Requires
// file.size() <= kMaxDotRecords.
void write_dot(const TrieFile& file, Console& out);

}  // namespace triemill::look
