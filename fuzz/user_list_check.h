// The property the user-list fuzz target checks: whatever BASE.DIC,
// BASE.USR and a journal BASE.DI$ (well formed, damaged, or any bytes)
// hold, a run acts on the journal as the README says, appends the user
// list exactly once or leaves the main list byte for byte as it was,
// compiles what the main list then holds, and leaves no stray file.
#pragma once

#include <string>
#include <string_view>

namespace triemill::fuzz {

// `input`: byte 0 chooses the run (bit 0 BASE.DIC there, bit 1 BASE.USR
// there, bits 2-3 the journal: none, the bytes given, one written for the
// bytes given as the main list's old text, or that one with a byte
// changed; bit 4 whether that journal's main list existed, bit 5 --yes,
// bit 6 -o, bit 7 an old BASE.TRI there); bytes 1 and 2 place the change
// and the damage; the rest is the main list, the user list and the
// journal's bytes, separated by the bytes FE FF. The run is on files in
// memory. "" when all holds, otherwise the first fault.
std::string check_user_list(std::string_view input);

}  // namespace triemill::fuzz
