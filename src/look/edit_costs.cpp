#include "look/edit_costs.h"

#include <locale.h>
#include <utf8proc.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "common/encoding.h"
#include "common/utf8.h"

namespace triemill::look {
namespace {

// The costs below a whole edit (kEditCost).
constexpr std::uint8_t kSameBaseCost = 1;     // "e" for "é" or "E"
constexpr std::uint8_t kDoubleCost = 3;       // "leter" for "letter", "untill" for "until"
constexpr std::uint8_t kPunctuationCost = 5;  // "dont" for "don't"
constexpr std::uint8_t kExchangeCost = 4;     // "teh" for "the"
constexpr std::uint8_t kVowelCost = 6;        // "seperate" for "separate"
constexpr std::uint8_t kKeyCost = 7;          // "rhe" for "the"
constexpr std::uint8_t kSoundCost = 6;        // "cashe" for "cache", "tekst" for "text"
// A letter left out is likelier than one too many, and a vowel likelier
// still: "recieve", "begining", "enviroment".
constexpr std::uint8_t kLeftOutVowelCost = 3;
constexpr std::uint8_t kLeftOutCost = 4;
constexpr std::uint8_t kTooManyCost = 6;

// The rows of letter keys, each half a key to the right of the one above.
struct Layout {
  Keyboard keyboard;
  const char* name;
  const char* rows[3];
};
constexpr Layout kLayouts[] = {
    {Keyboard::kQwerty, "qwerty", {"qwertyuiop", "asdfghjkl", "zxcvbnm"}},
    {Keyboard::kQwertz, "qwertz", {"qwertzuiop", "asdfghjkl", "yxcvbnm"}},
    {Keyboard::kAzerty, "azerty", {"azertyuiop", "qsdfghjklm", "wxcvbn"}},
};

bool is_vowel(std::uint8_t base) {
  return base == 'a' || base == 'e' || base == 'i' || base == 'o' || base == 'u' || base == 'y';
}

// Whether the consonants `a` and `b` (base letters) often sound alike: c
// and s, c and k, s and z.
bool sound_alike(std::uint8_t a, std::uint8_t b) {
  const auto pair = [&](char x, char y) { return (a == x && b == y) || (a == y && b == x); };
  return pair('c', 's') || pair('c', 'k') || pair('s', 'z');
}

// Marks the keys next to each other on `layout` in `near` (ASCII letters).
void mark_neighbours(const Layout& layout, std::array<std::array<bool, 128>, 128>& near) {
  const auto mark = [&](char a, char b) {
    near[static_cast<std::uint8_t>(a)][static_cast<std::uint8_t>(b)] = true;
    near[static_cast<std::uint8_t>(b)][static_cast<std::uint8_t>(a)] = true;
  };
  for (int r = 0; r < 3; ++r) {
    const std::string_view row = layout.rows[r];
    for (std::size_t k = 0; k < row.size(); ++k) {
      if (k + 1 < row.size()) mark(row[k], row[k + 1]);
      if (r == 2) continue;
      // Below a key: the one under its left half and the one under its right.
      const std::string_view below = layout.rows[r + 1];
      if (k < below.size()) mark(row[k], below[k]);
      if (k > 0 && k - 1 < below.size()) mark(row[k], below[k - 1]);
    }
  }
}

struct FreeDeleter {
  void operator()(utf8proc_uint8_t* p) const { std::free(p); }
};

// The one character `c` comes to once case-folded and stripped of its
// marks, or -1 when it comes to none or to more than one.
long stripped(long c) {
  utf8proc_uint8_t bytes[4];
  const utf8proc_ssize_t n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(c), bytes);
  utf8proc_uint8_t* result = nullptr;
  const utf8proc_ssize_t m = utf8proc_map(
      bytes, n, &result,
      static_cast<utf8proc_option_t>(UTF8PROC_DECOMPOSE | UTF8PROC_STRIPMARK | UTF8PROC_CASEFOLD));
  const std::unique_ptr<utf8proc_uint8_t, FreeDeleter> owned(result);
  if (m <= 0) return -1;
  const std::string_view text(reinterpret_cast<const char*>(result), static_cast<std::size_t>(m));
  const long first = decode_utf8(text);
  return first >= 0 && utf8_length(first) == text.size() ? first : -1;
}

// The ASCII letter the C library's transliteration gives for the Latin
// letter `utf8` that Unicode does not decompose ("ł" to "l", "ø" to "o"),
// or 0. The tables are those of the C.UTF-8 locale, taken for this thread
// only while they are read.
std::uint8_t transliterated(std::string_view utf8, Converter& to_ascii) {
  const locale_t c_utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  if (c_utf8 == static_cast<locale_t>(0)) return 0;
  const locale_t before = uselocale(c_utf8);
  std::string ascii;
  const bool done = !to_ascii.convert(utf8, ascii).has_value();
  uselocale(before);
  freelocale(c_utf8);
  if (!done || ascii.size() != 1) return 0;
  const auto a = static_cast<std::uint8_t>(ascii[0]);
  return (a >= 'a' && a <= 'z') ? a : 0;
}

}  // namespace

std::optional<Keyboard> keyboard_named(std::string_view name) {
  for (const Layout& l : kLayouts) {
    if (name == l.name) return l.keyboard;
  }
  return std::nullopt;
}

EditCosts::EditCosts(Keyboard keyboard) {
  for (int b = 0; b < 256; ++b) {
    base_[b] = static_cast<std::uint8_t>(b >= 'A' && b <= 'Z' ? b + 0x20 : b);
  }
  fill(keyboard);
}

EditCosts EditCosts::for_code_page(const std::string& encoding, Keyboard keyboard) {
  EditCosts costs(keyboard);
  const std::string page = encoding.substr(0, encoding.find("//"));
  std::string error;
  std::optional<Converter> to_utf8 = Converter::open(page, Converter::Direction::kToUtf8, error);
  std::optional<Converter> to_page = Converter::open(page, Converter::Direction::kFromUtf8, error);
  std::optional<Converter> to_ascii =
      Converter::open("ASCII//TRANSLIT", Converter::Direction::kFromUtf8, error);
  if (!to_utf8 || !to_page || !to_ascii) return costs;
  for (int b = 0x80; b < 256; ++b) {
    std::string utf8;
    if (to_utf8->convert(std::string(1, static_cast<char>(b)), utf8)) continue;
    const long c = decode_utf8(utf8);
    if (c < 0 || utf8_length(c) != utf8.size()) continue;
    const long base = stripped(c);
    if (base < 0) continue;
    std::uint8_t letter = 0;
    if (base < 0x80) {
      letter = static_cast<std::uint8_t>(base);
    } else {
      utf8proc_uint8_t bytes[4];
      const utf8proc_ssize_t n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(base), bytes);
      const std::string_view base_utf8(reinterpret_cast<const char*>(bytes),
                                       static_cast<std::size_t>(n));
      // A Latin letter with no decomposition (a stroke, a slash).
      if (base < 0x250) letter = transliterated(base_utf8, *to_ascii);
      std::string in_page;
      if (letter == 0 && !to_page->convert(base_utf8, in_page) && in_page.size() == 1) {
        letter = static_cast<std::uint8_t>(in_page[0]);
      }
    }
    if (letter != 0) costs.base_[b] = costs.base_[letter];
  }
  costs.fill(keyboard);
  return costs;
}

void EditCosts::fill(Keyboard keyboard) {
  near_ = {};
  marks_ = {};
  within_ = {};
  std::array<std::array<bool, 128>, 128> near{};
  for (const Layout& l : kLayouts) {
    if (l.keyboard == keyboard) mark_neighbours(l, near);
  }
  for (int b = 0; b < 256; ++b) {
    const bool mark = b == '\'' || b == '-';
    insert_[b] = mark ? kPunctuationCost : is_vowel(base_[b]) ? kLeftOutVowelCost : kLeftOutCost;
    remove_[b] = mark ? kPunctuationCost : kTooManyCost;
    search_lone_[b] = mark ? 1 : 2;
    if (mark) marks_[b >> 6] |= std::uint64_t{1} << (b & 63);
  }
  for (int t = 0; t < 256; ++t) {
    for (int s = 0; s < 256; ++s) {
      const std::uint8_t bt = base_[t];
      const std::uint8_t bs = base_[s];
      std::uint8_t cost = kEditCost;
      if (t == s) {
        cost = 0;
      } else if (bt == bs) {
        cost = kSameBaseCost;
      } else if (is_vowel(bt) && is_vowel(bs)) {
        cost = kVowelCost;
      } else if (sound_alike(bt, bs)) {
        cost = kSoundCost;
      } else if (bt < 128 && bs < 128 && near[bt][bs]) {
        cost = kKeyCost;
      }
      const std::size_t at = static_cast<std::size_t>(t) * 256 + static_cast<std::size_t>(s);
      replace_[at] = cost;
      search_replace_[at] = bt == bs ? 0 : is_vowel(bt) && is_vowel(bs) ? 1 : 2;
      for (unsigned slack = 0; slack < 2; ++slack) {
        if (search_replace_[at] <= slack) near_[slack][t][s >> 6] |= std::uint64_t{1} << (s & 63);
      }
      for (unsigned slack = cost; slack <= kEditCost; ++slack) {
        within_[slack][t][s >> 6] |= std::uint64_t{1} << (s & 63);
      }
    }
  }
  accented_ = {};
  for (int b = 0x80; b < 256; ++b) {
    if (base_[b] == b) continue;
    for (int a = 0; a < 256; ++a) {
      if (base_[a] == base_[b]) accented_[a] = true;
    }
  }
  double_cost_ = kDoubleCost;
  least_insert_ = std::min(double_cost_, *std::min_element(insert_.begin(), insert_.end()));
  exchange_cost_ = kExchangeCost;
}

}  // namespace triemill::look
