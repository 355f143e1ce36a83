#include "look/word_encoding.h"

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

}  // namespace triemill::look
