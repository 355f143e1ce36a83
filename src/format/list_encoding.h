// A word list written in UTF-8, converted to the encoding its trie is
// built in (the editor's code page) before the reading rules apply, so
// that every later step sees the list as if it had been written in that
// encoding.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/encoding.h"
#include "common/file_io.h"

namespace triemill {

// The largest UTF-8 list that is converted (it is held in memory twice,
// as read and as converted).
inline constexpr std::size_t kMaxConvertedListBytes = std::size_t{1} << 30;

enum class ListRead { kDone, kError, kTooLarge };

// What is said of a text past kMaxConvertedListBytes:
// "too large to convert (more than 1024 MB)".
std::string too_large_to_convert();

// Appends the bytes of the open list `file` to `raw` up to its end or to
// its first byte 0x1A (nothing after it counts). kError on a read error
// (the file's error() says why), kTooLarge past kMaxConvertedListBytes.
// Throws std::bad_alloc when memory runs out.
ListRead read_list_text(const File& file, std::string& raw);

// The words (lines) of a list left out of its conversion because the
// encoding cannot hold one of their characters.
struct SkippedWords {
  // How many of them are kept with their line and text.
  static constexpr std::size_t kKept = 10;
  // The most bytes of a word's text that are kept.
  static constexpr std::size_t kKeptText = 160;

  struct Word {
    std::size_t line = 0;  // its line in the list as given
    // The line as written in the list (UTF-8), without its line feed and a
    // carriage return before it; cut at a character boundary after
    // kKeptText bytes, with `cut` set.
    std::string text;
    bool cut = false;
    long character = 0;  // the first character the encoding lacks
  };

  std::size_t count = 0;    // all the words left out
  std::vector<Word> first;  // the first kKept of them, in the order of the list
};

// Replaces `out` with the UTF-8 list `utf8_list` converted by `converter`
// (UTF-8 to the list's encoding): the text before its first byte 0x1A,
// without a UTF-8 byte-order mark at its very start, its lines brought to
// NFC first (see compose_lines). Returns the fault when it cannot be
// converted, its line counted in `utf8_list` and its offset too (in a line
// that NFC changed, the offset of that line). With `skipped` a line
// holding a character the encoding cannot hold is left out, line feed and
// all, and recorded there; bytes that are not valid UTF-8 still stop the
// conversion. Throws std::bad_alloc when memory runs out.
std::optional<EncodingFault> convert_word_list(std::string_view utf8_list, Converter& converter,
                                               std::string& out, SkippedWords* skipped = nullptr);

}  // namespace triemill
