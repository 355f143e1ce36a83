// The text of trielook --help.
#pragma once

#include <string_view>

namespace triemill::look {

// The usage of every command and option, the exit codes and a pointer to
// the manual page; it ends with a line feed.
std::string_view look_help();

}  // namespace triemill::look
