/*
 * Converts between UTF-8 and a named encoding with two converters, one for each direction, which
 * are opened together so that an object exists only when both work.
 */
#include "look/word_encoding.h"

#include "common/normal_form.h"
#include "format/list_encoding.h"

namespace triemill::look {

std::optional<WordEncoding> WordEncoding::open(const std::string& name, std::string& error) {
  std::optional<Converter> to_trie = Converter::open(name, Converter::Direction::kFromUtf8, error);
  if (!to_trie) return std::nullopt;
  std::optional<Converter> to_utf8 = Converter::open(name, Converter::Direction::kToUtf8, error);
  if (!to_utf8) return std::nullopt;
  return WordEncoding(std::move(*to_trie), std::move(*to_utf8));
}

std::optional<EncodingFault> WordEncoding::list_to_trie(std::string_view utf8_list,
                                                        std::string& out) {
  return convert_word_list(utf8_list, to_trie_, out);
}

std::optional<EncodingFault> WordEncoding::text_to_trie(std::string_view utf8, EncodedText& out,
                                                        std::vector<std::size_t>* origins) {
  std::string composed;
  // Composing can change byte lengths (e plus U+0301 takes 3 bytes, the composed letter 2), so
  // positions asked for through `origins` would no longer fit `utf8`; then the text is encoded as
  // it stands.
  if (origins == nullptr && compose_lines(utf8, composed)) {
    return encode_text(composed, to_trie_, out, nullptr);
  }
  return encode_text(utf8, to_trie_, out, origins);
}

}  // namespace triemill::look
