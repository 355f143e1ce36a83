// A text in UTF-8 converted to a trie's code page for its words to be
// checked, as people write texts: a character the code page cannot hold
// does not stop the conversion but stands in the converted text as
// kForeignLetter (a letter of the splitter's converted bytes), and the
// typographic marks are read as the plain bytes they stand for, whether
// or not the code page holds them:
//   - U+2019 RIGHT SINGLE QUOTATION MARK and U+02BC MODIFIER LETTER
//     APOSTROPHE become the apostrophe ' ("l’été" is "l'été");
//   - the quotation marks, dashes and ellipsis from U+2010 to U+2026 (but
//     U+2019), U+00AB and U+00BB, U+2039 and U+203A become a blank, so
//     they separate words.
// Every character gives one byte in a code page, so the columns of the
// converted text count characters. Bytes that are not UTF-8 still stop the
// conversion.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/encoding.h"

namespace triemill::look {

struct EncodedText {
  std::string bytes;  // the text in the code page, kForeignLetter for what it lacks
  // A byte of `bytes` that stands for another character of the text: a
  // kForeignLetter, or an apostrophe read for U+2019 or U+02BC.
  struct Foreign {
    std::uint64_t at = 0;  // its offset in `bytes`
    long character = 0;    // the character of the text it stands for
  };
  std::vector<Foreign> foreign;  // in the order of `at`
};

// Replaces `out` with the UTF-8 text `utf8` converted by `to_trie` (UTF-8
// to the code page) as said above. The text should be in NFC already.
// With `origins`, also gives for each byte of out.bytes the offset in
// `utf8` of the character it comes from. Returns the fault of bytes that are not valid
// UTF-8, its line and offset counted in `utf8`.
std::optional<EncodingFault> encode_text(std::string_view utf8, Converter& to_trie,
                                         EncodedText& out,
                                         std::vector<std::size_t>* origins = nullptr);

// True when bytes[at, at + length) of `text` holds a kForeignLetter.
bool has_foreign(const EncodedText& text, std::uint64_t at, std::size_t length);

// Appends the UTF-8 of the characters that stand as kForeignLetter in
// bytes[at, at + length) of `text`, in order (not the apostrophes).
void append_foreign(const EncodedText& text, std::uint64_t at, std::size_t length,
                    std::string& out);

// Replaces `out` with the word bytes[at, at + length) of `text` as it is
// in the UTF-8 text: the code page's bytes converted back by `to_utf8`,
// each byte of `foreign` replaced by its character (so "Don’t" keeps its
// U+2019). Bytes that cannot be converted back are kept as they are.
void word_as_written(const EncodedText& text, std::uint64_t at, std::size_t length,
                     Converter& to_utf8, std::string& out);

}  // namespace triemill::look
