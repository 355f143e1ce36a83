/*
 * Lists the words of a trie file one a line, from the whole trie or from the record a prefix leads
 * to. Either walk hands its words to the same callback, which prints them, converted to UTF-8 when
 * an encoding is set, and records a failed conversion in the exit code.
 */
#include "look/dump_command.h"

#include <optional>
#include <string_view>

#include "common/hex_text.h"
#include "format/word_text.h"
#include "look/lookup.h"
#include "look/lookup_command.h"
#include "look/word_walk.h"

namespace triemill::look {
namespace {

// " 63 61 81": each byte as two hex digits after a blank.
std::string spaced_hex(std::string_view bytes) {
  std::string text;
  for (char c : bytes) {
    text.push_back(' ');
    // The cast keeps a byte from 0x80 up positive where char is signed: 0x81 goes in as 129, not
    // -127.
    append_hex(text, static_cast<std::uint8_t>(c), 2);
  }
  return text;
}

}  // namespace

int run_dump(LookContext& context, const std::string& path, const TrieFile& file, bool sorted,
             const std::optional<std::string>& prefix) {
  int code = kLookOk;
  std::string shown;
  const auto write = [&](std::string_view w) {
    if (context.encoding == nullptr) {
      context.out << w << '\n';
    } else if (std::optional<EncodingFault> f = context.encoding->to_utf8(w, shown)) {
      context.err << "trielook: " << path << ": stored word" << spaced_hex(w) << ": " << f->what
                  << '\n';
      // Nothing sets this back, so one unconvertible word decides the exit code although the words
      // after it are still listed.
      code = kLookMissing;
    } else {
      context.out << shown << '\n';
    }
  };
  context.doing = "listing the words of " + path;
  if (!prefix) {
    for_each_word(file, sorted, write);
    return code;
  }
  std::string bytes;
  if (!trie_bytes(context, *prefix, bytes)) return kLookMissing;
  const std::optional<std::uint32_t> record = find_prefix(file, bytes);
  if (!record) return kLookMissing;
  lower_word(bytes);
  for_each_word_below(file, *record, bytes, sorted, write);
  return code;
}

}  // namespace triemill::look
