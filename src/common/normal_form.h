// Unicode text brought to its composed form (NFC), so that a list written
// with decomposed letters ("e" followed by U+0301 COMBINING ACUTE ACCENT,
// as macOS writes file names and many of its exports) reads as one with
// the precomposed letters a code page has ("é").
#pragma once

#include <string>
#include <string_view>

namespace triemill {

// When some line of the UTF-8 text `text` is not in NFC, replaces `out`
// with the text whose every such line is composed, and returns true; when
// every line is already in NFC returns false and leaves `out` alone (a
// pure ASCII text costs one pass over its bytes, a text in NFC one look-up
// per character that is not ASCII). Bytes that are not valid UTF-8 are
// left as they are, for the conversion to report, and the text between
// them is composed on its own. The lines stay in their order: line N of
// `out` is line N of `text` composed. Throws std::bad_alloc when memory runs out.
bool compose_lines(std::string_view text, std::string& out);

}  // namespace triemill
