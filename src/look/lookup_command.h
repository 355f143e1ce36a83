// trielook FILE.TRI [WORD...]: whether the trie file holds each word.
// Each is printed with a tab and "found" or "missing"; with --encoding the
// words are UTF-8, converted before they are looked up (one that cannot be
// converted is missing, said on `err`).
#pragma once

#include <string>
#include <vector>

#include "look/look_context.h"
#include "look/trie_file.h"

namespace triemill::look {

// The bytes in the trie file that the word `w` as typed stands for: with
// --encoding converted from UTF-8; false after saying on `err` why there
// are none ("trielook: 'WORD': U+20AC cannot be written in CP850").
bool trie_bytes(LookContext& context, const std::string& w, std::string& bytes);

// Looks up the `words` of the command line. Exit code 0 when every one is
// found, 1 otherwise.
int run_lookup(LookContext& context, const TrieFile& file, const std::vector<std::string>& words);

// Looks up the words of `input_fd`, one a line (input_words.h). A line
// longer than any stored word is missing whatever it holds. Exit code 0,
// 1 as run_lookup, 2 when the input cannot be read.
int run_lookup_input(LookContext& context, const TrieFile& file, int input_fd);

}  // namespace triemill::look
