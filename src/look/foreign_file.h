// Telling a file that is no trie file at all (a word list given by
// mistake, an image) from a damaged trie file, for a hint after the
// precise message of the check.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace triemill::look {

// What the bytes of a file that failed the trie file check look like: a
// hint without file name or line feed, or nothing for a trie file with a
// fault (the check's message says enough). Looks at the first 4096 bytes
// only.
//   - Text: no byte 0 (every trie file holds some, in the high bytes of
//     its small links) and no control bytes but tab, line feed, carriage
//     return and 0x1A.
//   - Not a trie file: of the first records, at least a quarter break the
//     record rules that need no walk (flag bits 6-7, a letter A-Z, a link
//     beyond the end of the file).
std::optional<std::string> foreign_file_hint(std::string_view bytes);

}  // namespace triemill::look
