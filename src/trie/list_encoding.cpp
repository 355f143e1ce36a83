#include "trie/list_encoding.h"

#include <cstring>

#include "trie/word_reader.h"

namespace triemill {
namespace {
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// Bytes asked for by one read.
constexpr std::size_t kReadChunk = std::size_t{1} << 20;
}  // namespace

ListRead read_list_text(const File& file, std::string& raw) {
  // A regular file's size is known: room for all of it at once, so that
  // the text is not copied as it grows (a size that cannot be had only
  // costs the copies).
  FileInfo info;
  if (file_info(file, info) && info.kind == FileKind::kRegular && info.size > 0 &&
      info.size < kMaxConvertedListBytes) {
    raw.reserve(raw.size() + static_cast<std::size_t>(info.size) + kReadChunk);
  }
  for (;;) {
    const std::size_t old_size = raw.size();
    raw.resize(old_size + kReadChunk);
    const long n = read_some(file, raw.data() + old_size, kReadChunk);
    raw.resize(old_size + (n > 0 ? static_cast<std::size_t>(n) : 0));
    if (n < 0) return ListRead::kError;
    if (n == 0) return ListRead::kDone;
    if (std::memchr(raw.data() + old_size, kEndOfText, static_cast<std::size_t>(n)) != nullptr) {
      return ListRead::kDone;
    }
    if (raw.size() > kMaxConvertedListBytes) return ListRead::kTooLarge;
  }
}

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
