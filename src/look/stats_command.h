// trielook --stats [--json] FILE.TRI: the figures of a trie file (its
// records, jumps, words, chains, depth, and what sharing saved against
// the plain trie of the same words).
#pragma once

#include "look/look_context.h"
#include "look/trie_file.h"

namespace triemill::look {

// Prints the figures of `file`, as a table or, with `json`, as one JSON
// object. Exit code 0.
int run_stats(LookContext& context, const TrieFile& file, bool json);

}  // namespace triemill::look
