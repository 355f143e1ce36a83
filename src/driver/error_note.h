// Lines for standard error that help with a message on standard output:
// written at once, after what standard output holds so far, so that the
// two read in order on one screen.
#pragma once

#include <string>
#include <string_view>

#include "common/console.h"
#include "common/link_rule.h"

namespace triemill {

// Prints `text` (ending in a line feed) on `err` after flushing `out`.
void note(Console& out, Console& err, std::string_view text);

// Prints "triemill: NAME: REASON" for a file call on `name` that failed
// with `error` (see error_text in common/file_io.h); nothing for 0.
void file_reason(Console& out, Console& err, const std::string& name, int error);

// Prints "triemill: " and refused_link_text(refused) (see
// common/link_rule.h) for a link the run would not follow.
void refused_link_reason(Console& out, Console& err, const RefusedLink& refused);

}  // namespace triemill
