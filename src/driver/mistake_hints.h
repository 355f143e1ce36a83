// The lines on standard error that name a mistake on the command line, or
// a limit the list ran into, and give the command that does what the user
// meant. Each is one line ending in a line feed, or "" when it does not
// apply; the commands are the command line as typed with the fix applied
// (see command_hint.h).
#pragma once

#include <cstddef>
#include <new>
#include <string>
#include <string_view>

#include "driver/arguments.h"

namespace triemill {

// What `make` gives, or "" when memory runs out: a hint is not worth
// stopping the run for.
template <class Make>
std::string or_nothing(Make make) {
  try {
    return make();
  } catch (const std::bad_alloc&) {
    return "";
  }
}

// Options typed after BASE, which are read by position instead: the
// command with them before BASE.
//   triemill: warning: '--encoding=CP850' after the base name is not read
//   as an option: options go before BASE; run: triemill --encoding=CP850 small -o
std::string late_options_warning(const Arguments& args);

// BASE.DIC could not be opened (the open failed with `open_error`, an
// errno value). Names what was probably meant: a base name that begins
// with '-' (a switch or a request for help typed first), a base name
// given with its extension, or, with `look_in_directory`, a list in BASE's
// directory whose name differs from BASE.DIC only in case.
std::string missing_list_hint(const Arguments& args, int open_error, bool look_in_directory);

// The default node limit stopped the run: --large with -o.
std::string node_limit_hint(const Arguments& args);

// The record limit of the trie file stopped a run with --large and
// without -o: -o shares sub-tries, so that large lists fit.
std::string record_limit_hint(const Arguments& args);

// A list that is UTF-8 beyond ASCII compiled without --encoding: its first
// such line (`line`, holding `text`, whose first character beyond ASCII
// is `character`) and the command with --encoding for the code page that
// character suggests, with the usual pages named.
//   triemill: warning: fr.DIC is UTF-8 (line 12: café), but the editor
//   reads a DOS code page, ...; run: triemill --encoding=CP850 fr -o
std::string utf8_list_warning(const Arguments& args, const std::string& list_name, std::size_t line,
                              const std::string& text, long character);

// The command as typed with --skip-unencodable added (options typed after
// BASE moved before it).
std::string skip_unencodable_command(const Arguments& args);

// The name in `directory` (read with opendir) that equals `name` but for
// the case of ASCII letters, not `name` itself; one that ends in exactly
// `preferred_end` comes first, then the smallest. "" when there is none or
// the directory cannot be read.
std::string case_variant_in(const std::string& directory, const std::string& name,
                            const std::string& preferred_end);

}  // namespace triemill
