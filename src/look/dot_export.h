// A Graphviz drawing of a small trie file, or of the part of a large one
// below a prefix, for a person to see what was shared: one node per record
// (labelled with its number and letter, a double border where a word ends,
// an ellipse for a jump), solid edges to the next level, blue edges to the
// next alternative, dashed edges from a jump to the chain it stands for.
// The records of one chain share a rank. Every record is drawn once, so a
// shared chain appears once with the jumps that lead into it.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "common/console.h"
#include "look/trie_file.h"
#include "look/word_encoding.h"

namespace triemill::look {

// The most records a drawing is made of; larger ones are refused.
inline constexpr std::uint32_t kMaxDotRecords = 4000;

// Writes the drawing of `file` in the dot language to `out`. Requires
// file.size() <= kMaxDotRecords. With `encoding` (--encoding) a letter
// from 0x80 up is shown as the character it is in that encoding, in
// UTF-8; without it, or when it is no printable character there, as 0xNN.
void write_dot(const TrieFile& file, Console& out, WordEncoding* encoding = nullptr);

// The records that the drawing below record `root` holds, in record order:
// `root`, and every record reached from its next level, through
// alternatives, next levels and jumps (not `root`'s own alternatives).
std::vector<std::uint32_t> records_below(const TrieFile& file, std::uint32_t root);

// Writes the drawing of the records `drawn` (from records_below(file,
// root)) to `out`: `root` labelled with the whole `prefix`, and a legend.
// Requires drawn.size() <= kMaxDotRecords. `encoding` as for write_dot.
void write_dot_below(const TrieFile& file, std::uint32_t root, std::string_view prefix,
                     const std::vector<std::uint32_t>& drawn, Console& out,
                     WordEncoding* encoding = nullptr);

}  // namespace triemill::look
