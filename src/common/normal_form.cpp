#include "common/normal_form.h"

#include <utf8proc.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "common/utf8.h"

// The property fields that tell whether a character can be the second of
// a composed pair changed with utf8proc's releases.
#if UTF8PROC_VERSION_MAJOR != 2 || UTF8PROC_VERSION_MINOR < 8
#error "utf8proc 2.8 or newer (of major version 2) is needed"
#endif

namespace triemill {
namespace {

// Hangul vowels and trailing consonants join the syllable before them by
// rule, not by utf8proc's pair table.
bool is_hangul_vowel_or_trail(long c) {
  return (c >= 0x1161 && c <= 0x1175) || (c >= 0x11A8 && c <= 0x11C2);
}

bool can_be_second_of_pair(const utf8proc_property_t& p) {
#if UTF8PROC_VERSION_MINOR >= 10
  return p.comb_issecond != 0;
#else
  return p.comb_index != UINT16_MAX && p.comb_index >= 0x8000;
#endif
}

struct FreeDeleter {
  void operator()(utf8proc_uint8_t* p) const { std::free(p); }
};
using MappedText = std::unique_ptr<utf8proc_uint8_t, FreeDeleter>;

// `text` (valid UTF-8) in NFC, or nothing when utf8proc finds it not valid.
// Throws std::bad_alloc when utf8proc runs out of memory.
bool compose(std::string_view text, std::string& composed) {
  utf8proc_uint8_t* result = nullptr;
  const utf8proc_ssize_t n =
      utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                   static_cast<utf8proc_ssize_t>(text.size()), &result,
                   static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
  MappedText owned(result);
  if (n == UTF8PROC_ERROR_NOMEM) throw std::bad_alloc();
  if (n < 0) return false;
  composed.assign(reinterpret_cast<const char*>(result), static_cast<std::size_t>(n));
  return true;
}

// Whether a text stays as it is under NFC whatever characters stand around
// this one, as long as they do too: a character that no composition or
// reordering touches. Combining marks (class above 0) may be reordered or
// joined to the letter before them; a character that can be the second of
// a pair may be joined; a character whose canonical decomposition does not
// come back to itself (a singleton such as U+2126 OHM SIGN, a composition
// exclusion, a decomposition into marks) is replaced.
bool decide_stable(long c) {
  const utf8proc_property_t* p = utf8proc_get_property(static_cast<utf8proc_int32_t>(c));
  if (p->combining_class != 0 || can_be_second_of_pair(*p) || is_hangul_vowel_or_trail(c))
    return false;
  const bool canonical = p->decomp_type == 0 && p->decomp_seqindex != UINT16_MAX;
  if (!canonical) return true;
  if (p->comp_exclusion) return false;
  utf8proc_uint8_t bytes[4];
  const utf8proc_ssize_t n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(c), bytes);
  const std::string alone(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(n));
  std::string composed;
  return compose(alone, composed) && composed == alone;
}

// `line` in NFC, each stretch of valid UTF-8 on its own: bytes that are not
// valid UTF-8 stay where they are, for the conversion to report.
void compose_line(std::string_view line, std::string& composed) {
  composed.clear();
  std::string stretch;
  while (!line.empty()) {
    const std::size_t bad = first_invalid_utf8(line);
    if (bad > 0) {
      if (!compose(line.substr(0, bad), stretch)) stretch = line.substr(0, bad);
      composed += stretch;
    }
    if (bad == line.size()) break;
    composed += line[bad];
    line.remove_prefix(bad + 1);
  }
}

// decide_stable, remembered for the characters of the Basic Multilingual
// Plane (the others are rare in word lists and decided each time).
class StableCharacters {
 public:
  bool operator()(long c) {
    if (c >= kRemembered) return decide_stable(c);
    if (known_.empty()) known_.assign(kRemembered, kUnknown);
    std::uint8_t& k = known_[static_cast<std::size_t>(c)];
    if (k == kUnknown) k = decide_stable(c) ? kStable : kUnstable;
    return k == kStable;
  }

 private:
  static constexpr long kRemembered = 0x10000;
  enum : std::uint8_t { kUnknown, kStable, kUnstable };
  std::vector<std::uint8_t> known_;
};

// The offset of the first byte at or after `from` that is not ASCII, or
// text.size().
std::size_t next_non_ascii(std::string_view text, std::size_t from) {
  const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
  return static_cast<std::size_t>(first_non_ascii(begin + from, begin + text.size()) - begin);
}

}  // namespace

bool compose_lines(std::string_view text, std::string& out) {
  StableCharacters stable;
  bool changed = false;
  std::size_t copied = 0;  // text before it is in `out` (once changed)
  std::string composed;
  std::size_t i = next_non_ascii(text, 0);
  while (i < text.size()) {
    const long c = decode_utf8(text.substr(i));
    if (c >= 0 && stable(c)) {
      i = next_non_ascii(text, i + utf8_length(c));
      continue;
    }
    // This line is composed.
    const std::size_t newline_before = i == 0 ? std::string_view::npos : text.rfind('\n', i - 1);
    const std::size_t begin = newline_before == std::string_view::npos ? 0 : newline_before + 1;
    const std::size_t newline = text.find('\n', i);
    const std::size_t end = newline == std::string_view::npos ? text.size() : newline;
    const std::string_view line = text.substr(begin, end - begin);
    compose_line(line, composed);
    if (composed != line) {
      if (!changed) {
        out.clear();
        out.reserve(text.size() + text.size() / 8);
        changed = true;
      }
      out.append(text.substr(copied, begin - copied));
      out.append(composed);
      copied = end;
    }
    i = end == text.size() ? end : next_non_ascii(text, end + 1);
  }
  if (changed) out.append(text.substr(copied));
  return changed;
}

}  // namespace triemill
