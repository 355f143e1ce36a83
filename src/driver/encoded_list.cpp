#include "driver/encoded_list.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <new>

#include "trie/list_encoding.h"
#include "trie/word_reader.h"

namespace triemill {
namespace {

// Bytes asked for by one read.
constexpr std::size_t kReadChunk = std::size_t{1} << 20;

enum class ReadOutcome { kDone, kError, kTooLarge };

// Appends the file's bytes to `raw` until its end or until a byte 0x1A
// has been read (nothing after it counts).
ReadOutcome read_list(const File& file, std::string& raw) {
  // A regular file's size is known: room for all of it at once, so that
  // the text is not copied as it grows (a size that cannot be had only
  // costs the copies).
  struct stat st;
  if (fstat(file.fd(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
      static_cast<std::uint64_t>(st.st_size) < kMaxConvertedListBytes) {
    raw.reserve(static_cast<std::size_t>(st.st_size) + kReadChunk);
  }
  for (;;) {
    const std::size_t old_size = raw.size();
    raw.resize(old_size + kReadChunk);
    const long n = read_some(file, raw.data() + old_size, kReadChunk);
    raw.resize(old_size + (n > 0 ? static_cast<std::size_t>(n) : 0));
    if (n < 0) return ReadOutcome::kError;
    if (n == 0) return ReadOutcome::kDone;
    if (std::memchr(raw.data() + old_size, kEndOfText, static_cast<std::size_t>(n)) != nullptr) {
      return ReadOutcome::kDone;
    }
    if (raw.size() > kMaxConvertedListBytes) return ReadOutcome::kTooLarge;
  }
}

}  // namespace

Status read_encoded_list(const File& file, const std::string& list_name, Converter& converter,
                         std::string& text) {
  try {
    std::string raw;
    switch (read_list(file, raw)) {
      case ReadOutcome::kError:
        return fail("ERROR: Cannot read " + list_name + ".\n");
      case ReadOutcome::kTooLarge:
        return fail("ERROR: " + list_name + " is too large to convert (more than " +
                    std::to_string(kMaxConvertedListBytes >> 20) + " MB).\n");
      case ReadOutcome::kDone:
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
