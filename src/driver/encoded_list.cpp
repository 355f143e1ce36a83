#include "driver/encoded_list.h"

#include <new>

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

}  // namespace triemill
