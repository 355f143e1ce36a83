#include "trie/list_encoding.h"

#include "trie/word_reader.h"

namespace triemill {
namespace {
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
}  // namespace

std::optional<EncodingFault> convert_word_list(std::string_view utf8_list, Converter& converter,
                                               std::string& out) {
  std::string_view text = utf8_list.substr(0, utf8_list.find(kEndOfText));
  const std::size_t skipped = text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
  text.remove_prefix(skipped);
  std::optional<EncodingFault> fault = converter.convert(text, out);
  if (fault) fault->offset += skipped;
  return fault;
}

}  // namespace triemill
