// The texts that describe the command line: the usage line, the summary
// printed by --help and the version.
#pragma once

#include <string_view>

namespace triemill {

// The usage line with its line feed, as --help and a usage error show it.
extern const std::string_view kUsageLine;
// The summary printed by --help.
extern const std::string_view kHelpText;
// What --version prints.
extern const std::string_view kVersionText;

}  // namespace triemill
