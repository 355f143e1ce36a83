// trielook --dump [--sorted] FILE.TRI: every stored word, one a line, in
// trie order or sorted by bytes.
#pragma once

#include <string>

#include "look/look_context.h"
#include "look/trie_file.h"

namespace triemill::look {

// Prints the words of `file` (read from `path`). With --encoding they are
// converted to UTF-8; one that cannot be is reported on `err` with its
// bytes in hex, and the exit code is then 1 (else 0).
int run_dump(LookContext& context, const std::string& path, const TrieFile& file, bool sorted);

}  // namespace triemill::look
