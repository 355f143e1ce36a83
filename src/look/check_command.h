// trielook --check [--json] FILE.TRI LIST: compares the words a trie file
// stores with those its word list gives when compiled (word_check.h), and
// prints the counts and the first differences of each kind.
#pragma once

#include <string>

#include "look/look_context.h"
#include "look/trie_file.h"

namespace triemill::look {

// Compares `file` (read from `path`) with the list at `list_path`; with
// `json` the figures go out as one JSON object. With --encoding the list
// is UTF-8 and is converted as triemill --encoding converts it, and the
// words shown are UTF-8. Exit code 0 when they match, 1 when they differ,
// 2 when the list cannot be read or converted.
int run_check(LookContext& context, const std::string& path, const TrieFile& file,
              const std::string& list_path, bool json);

}  // namespace triemill::look
