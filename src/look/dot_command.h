// trielook --dot [--prefix=WORD] FILE.TRI: a Graphviz drawing of a small
// trie file, or of what lies below a prefix of any file (dot_export.h).
#pragma once

#include <optional>
#include <string>

#include "look/look_context.h"
#include "look/trie_file.h"

namespace triemill::look {

// Draws `file` (read from `path`), or with `prefix` the records below it.
// Exit code 0, or 2 when there are more than kMaxDotRecords to draw or no
// word begins with the prefix.
int run_dot(LookContext& context, const std::string& path, const TrieFile& file,
            const std::optional<std::string>& prefix);

}  // namespace triemill::look
