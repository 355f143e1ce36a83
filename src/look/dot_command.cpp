/*
 * Draws a trie file as a Graphviz graph, whole or only below a prefix. Both ways compare the
 * number of records with kMaxDotRecords before a line of the graph is written. For a prefix, its
 * bytes lead to a record, the records below that one are collected, and the same list is then
 * counted and drawn.
 */
#include "look/dot_command.h"

#include <cstdint>
#include <vector>

#include "format/word_text.h"
#include "look/dot_export.h"
#include "look/lookup.h"
#include "look/lookup_command.h"

namespace triemill::look {
namespace {

int dot_all(LookContext& context, const std::string& path, const TrieFile& file) {
  if (file.size() > kMaxDotRecords) {
    return context.file_error(path, std::to_string(file.size()) +
                                        " records are too many to draw (at most " +
                                        std::to_string(kMaxDotRecords) +
                                        "); --prefix=WORD draws the part below a prefix");
  }
  write_dot(file, context.out, context.encoding);
  return kLookOk;
}

int dot_below(LookContext& context, const std::string& path, const TrieFile& file,
              const std::string& prefix) {
  std::string letters;
  if (!trie_bytes(context, prefix, letters)) return kLookError;
  const std::optional<std::uint32_t> root = find_prefix(file, letters);
  if (!root) return context.file_error(path, "no word begins with '" + prefix + "'");
  const std::vector<std::uint32_t> drawn = records_below(file, *root);
  // The limit applies to the part drawn, root included, not to the file: 4000 records pass and
  // 4001 are refused, however large the file is.
  if (drawn.size() > kMaxDotRecords) {
    return context.file_error(path, "the prefix '" + prefix + "' holds " +
                                        std::to_string(drawn.size()) +
                                        " records, too many to draw (at most " +
                                        std::to_string(kMaxDotRecords) + "); try a longer prefix");
  }
  // Needed for the root's label, which shows the whole prefix: stored letters are lower-cased, so
  // "Ca" is labelled "ca".
  lower_word(letters);
  write_dot_below(file, *root, letters, drawn, context.out, context.encoding);
  return kLookOk;
}

}  // namespace

int run_dot(LookContext& context, const std::string& path, const TrieFile& file,
            const std::optional<std::string>& prefix) {
  if (prefix) return dot_below(context, path, file, *prefix);
  return dot_all(context, path, file);
}

}  // namespace triemill::look
