// A word list written in UTF-8, converted to the encoding its trie is
// built in (the editor's code page) before the reading rules apply, so
// that every later step sees the list as if it had been written in that
// encoding.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/encoding.h"
#include "common/file_io.h"

namespace triemill {

// The largest UTF-8 list that is converted (it is held in memory twice,
// as read and as converted).
inline constexpr std::size_t kMaxConvertedListBytes = std::size_t{1} << 30;

enum class ListRead { kDone, kError, kTooLarge };

// Appends the bytes of the open list `file` to `raw` up to its end or to
// its first byte 0x1A (nothing after it counts). kError on a read error
// (the file's error() says why), kTooLarge past kMaxConvertedListBytes.
// Throws std::bad_alloc when memory runs out.
ListRead read_list_text(const File& file, std::string& raw);

// Replaces `out` with the UTF-8 list `utf8_list` converted by `converter`
// (UTF-8 to the list's encoding): the text before its first byte 0x1A,
// without a UTF-8 byte-order mark at its very start. Returns the fault
// when it cannot be converted, its offset and line counted in
// `utf8_list`. Throws std::bad_alloc when memory runs out.
std::optional<EncodingFault> convert_word_list(std::string_view utf8_list, Converter& converter,
                                               std::string& out);

}  // namespace triemill
