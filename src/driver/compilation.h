// The compilation of one base once its lists are ready: the trie file's
// replacement and the unit file created, the passes run (see
// driver/compile_passes.h), the trie file put in place.
#pragma once

#include <optional>
#include <string>

#include "common/console.h"
#include "common/file_io.h"
#include "driver/arguments.h"

namespace triemill {

// Compiles the main list `word_list` of `base` (BASE.DIC, open) into
// BASE.TRI through the unit file BASE.TR$, as `args` ask; with `converted`
// the words are read from it (the list converted in memory) instead of
// from the file. Prints the passes' lines and every stop's message on
// `out`, the reasons and hints on `err`; returns the exit code.
//
// The trie file is replaced only by a finished one (see
// common/replacement_file.h): at every stop the old BASE.TRI stays as it
// was, or absent when there was none, and the unit file gets what the
// passes had made of it. A run that memory cannot hold (the store grows
// with the list under --large) stops with exit code 1 and leaves its files
// as any other stop.
int compile_base(const std::string& base, File word_list,
                 const std::optional<std::string>& converted, const Arguments& args, Console& out,
                 Console& err, FileSystem& fs);

}  // namespace triemill
