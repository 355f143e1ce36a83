#include "driver/encoded_list.h"

#include <algorithm>
#include <new>
#include <optional>

#include "common/utf8_scan.h"
#include "common/word_text.h"
#include "driver/command_hint.h"

#include "trie/list_encoding.h"

namespace triemill {

Status read_encoded_list(const File& file, const std::string& list_name, Converter& converter,
                         std::string& text) {
  try {
    std::string raw;
    switch (read_list_text(file, raw)) {
      case ListRead::kError:
        return fail("ERROR: Cannot read " + list_name + ".\n");
      case ListRead::kTooLarge:
        return fail("ERROR: " + list_name + " is too large to convert (more than " +
                    std::to_string(kMaxConvertedListBytes >> 20) + " MB).\n");
      case ListRead::kDone:
        break;
    }
    if (std::optional<EncodingFault> fault = convert_word_list(raw, converter, text)) {
      return fail("ERROR: " + list_name + ", line " + std::to_string(fault->line) + ": " +
                  fault->what + ".\n");
    }
    return std::nullopt;
  } catch (const std::bad_alloc&) {
    text.clear();
    text.shrink_to_fit();
    return fail("ERROR: Not enough memory to convert " + list_name + ".\n");
  }
}

Status check_encoded_list(const std::string& list_name, Converter& converter, FileSystem& fs,
                          int& error) {
  const File file = open_file(list_name, OpenMode::kReadNonBlocking, fs);
  FileInfo info;
  if (!file_info(file, info) || info.kind != FileKind::kRegular) return std::nullopt;
  std::string text;
  Status status = read_encoded_list(file, list_name, converter, text);
  error = file.error();
  return status;
}

std::string written_in_code_page_hint(const std::string& list_name, const std::string& encoding,
                                      FileSystem& fs) {
  try {
    const File file = open_file(list_name, OpenMode::kReadNonBlocking, fs);
    FileInfo info;
    if (!file_info(file, info) || info.kind != FileKind::kRegular) return "";
    std::string raw;
    if (read_list_text(file, raw) != ListRead::kDone) return "";
    raw.resize(std::min(raw.size(), raw.find(kEndOfText)));
    // A list in UTF-8 that the code page cannot hold is another matter.
    Utf8Scan scan;
    scan.feed(raw.data(), raw.size());
    if (scan.is_valid()) return "";
    std::string error;
    std::optional<Converter> back = Converter::open(encoding, Converter::Direction::kToUtf8, error);
    if (!back) return "";
    std::string utf8;
    if (back->convert(raw, utf8)) return "";
    const std::string page = encoding.substr(0, encoding.find("//"));
    const std::string quoted = shell_quote(list_name);
    const std::string converted = shell_quote(list_name + ".utf8");
    return "triemill: " + list_name + " is not UTF-8, but reads cleanly as " + page +
           ": it seems written in the code page itself; to convert it: iconv -f " +
           shell_quote(page) + " -t UTF-8 " + quoted + " > " + converted + " && mv " + converted +
           " " + quoted + "\n";
  } catch (const std::bad_alloc&) {
    return "";
  }
}

}  // namespace triemill
