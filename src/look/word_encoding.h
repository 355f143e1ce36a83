// trielook's side of --encoding=NAME: a trie file built from a list in
// NAME stores NAME's bytes, while the words and texts a user types and
// reads are UTF-8. Words and texts are converted to NAME before they are
// looked up; stored words are converted back to UTF-8 to be shown.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/encoding.h"
#include "look/encoded_text.h"

namespace triemill::look {

class WordEncoding {
 public:
  // Opens both conversions; on failure returns nothing and sets `error`
  // to one line without a full stop ("unknown encoding 'NAME'").
  static std::optional<WordEncoding> open(const std::string& name, std::string& error);

  const std::string& name() const { return to_trie_.name(); }

  // A word or a whole text in UTF-8, converted to NAME into `out`.
  std::optional<EncodingFault> to_trie(std::string_view utf8, std::string& out) {
    return to_trie_.convert(utf8, out);
  }

  // A text in UTF-8 converted for its words to be checked (encode_text):
  // composed to NFC first, as a word list is, when `origins` is null.
  std::optional<EncodingFault> text_to_trie(std::string_view utf8, EncodedText& out,
                                            std::vector<std::size_t>* origins = nullptr);

  // The word text.bytes[at, at + length) as written in the text
  // (word_as_written), into `out`.
  void written_word(const EncodedText& text, std::uint64_t at, std::size_t length,
                    std::string& out) {
    word_as_written(text, at, length, to_utf8_, out);
  }

  // A word list in UTF-8 converted as triemill --encoding converts it: up
  // to its first byte 0x1A, a byte-order mark at its start dropped.
  std::optional<EncodingFault> list_to_trie(std::string_view utf8_list, std::string& out);

  // Bytes in NAME (a stored word) converted to UTF-8 into `out`.
  std::optional<EncodingFault> to_utf8(std::string_view bytes, std::string& out) {
    return to_utf8_.convert(bytes, out);
  }

 private:
  WordEncoding(Converter to_trie, Converter to_utf8)
      : to_trie_(std::move(to_trie)), to_utf8_(std::move(to_utf8)) {}

  Converter to_trie_;
  Converter to_utf8_;
};

}  // namespace triemill::look
