// trielook --dump [--sorted] [--prefix=WORD] FILE.TRI: every stored word,
// or those that begin with WORD, one a line, in trie order or sorted by
// bytes.
#pragma once

#include <optional>
#include <string>

#include "look/look_context.h"
#include "look/trie_file.h"

namespace triemill::look {

// Prints the words of `file` (read from `path`). With --encoding they are
// converted to UTF-8; one that cannot be is reported on `err` with its
// bytes in hex, and the exit code is then 1 (else 0). With `prefix` only
// the words that begin with it (A-Z lower-cased as a lookup does; with
// --encoding converted first, or said on `err` when it cannot be), in the
// same order; exit code 1, as for a word missing, when there are none.
int run_dump(LookContext& context, const std::string& path, const TrieFile& file, bool sorted,
             const std::optional<std::string>& prefix = std::nullopt);

}  // namespace triemill::look
