// The property the encoding fuzz target checks: a run with --encoding
// either converts the list and compiles exactly the words of the list as
// converted by the check itself, or stops with the ERROR line the manual
// gives and leaves every file as it was.
#pragma once

#include <string>
#include <string_view>

namespace triemill::fuzz {

// `input`: its first byte chooses the run (bits 0-1 the encoding:
// ISO-8859-1, CP1252, CP850, CP852; bit 2 --skip-unencodable; bit 3 -o;
// bit 4 an old BASE.TRI there, and --yes), the rest is BASE.DIC in
// UTF-8. The run is on files in memory. "" when all holds, otherwise the
// first fault.
std::string check_encoding(std::string_view input);

}  // namespace triemill::fuzz
