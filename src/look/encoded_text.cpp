#include "look/encoded_text.h"

#include <algorithm>

#include "common/utf8.h"
#include "look/text_words.h"

namespace triemill::look {
namespace {

// How much of a text is given to the converter at a time, so that going on
// after a character it cannot hold costs no more than this.
constexpr std::size_t kPiece = 4096;

// The plain byte a typographic mark at utf8[i] is read as, and its length
// in bytes; length 0 when no such mark begins there.
struct Mark {
  char plain = 0;
  std::size_t length = 0;
};

Mark mark_at(std::string_view utf8, std::size_t i) {
  const std::size_t left = utf8.size() - i;
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(utf8[i + k]); };
  if (left < 2) return {};
  if (byte(0) == 0xC2 && (byte(1) == 0xAB || byte(1) == 0xBB)) return {' ', 2};
  if (byte(0) == 0xCA && byte(1) == 0xBC) return {kApostrophe, 2};
  if (left < 3 || byte(0) != 0xE2 || byte(1) != 0x80) return {};
  const std::uint8_t third = byte(2);
  if (third == 0x99) return {kApostrophe, 3};
  if ((third >= 0x90 && third <= 0xA6) || third == 0xB9 || third == 0xBA) return {' ', 3};
  return {};
}

std::size_t next_non_ascii(std::string_view text, std::size_t from) {
  const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
  return static_cast<std::size_t>(first_non_ascii(begin + from, begin + text.size()) - begin);
}

void append_utf8(long c, std::string& out) {
  const auto put = [&out](long bits) { out.push_back(static_cast<char>(bits)); };
  if (c < 0x80) {
    put(c);
  } else if (c < 0x800) {
    put(0xC0 | (c >> 6));
    put(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    put(0xE0 | (c >> 12));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  } else {
    put(0xF0 | (c >> 18));
    put(0x80 | ((c >> 12) & 0x3F));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  }
}

// One conversion of encode_text.
class Encoder {
 public:
  Encoder(std::string_view utf8, Converter& to_trie, EncodedText& out,
          std::vector<std::size_t>* origins)
      : utf8_(utf8), to_trie_(to_trie), out_(out), origins_(origins) {}

  // Converts utf8[from, to), which ends at a character's end.
  std::optional<EncodingFault> convert(std::size_t from, std::size_t to) {
    while (from < to) {
      std::size_t end = std::min(from + kPiece, to);
      // A piece ends before a character's first byte.
      while (end < to && end > from + 1 && is_utf8_continuation(byte(end))) --end;
      if (std::optional<EncodingFault> f =
              origins_ != nullptr ? with_origins(from, end) : by_piece(from, end)) {
        return f;
      }
      from = end;
    }
    return std::nullopt;
  }

  // Puts the byte `plain` for the character at utf8[from].
  void put(char plain, std::size_t from) {
    out_.bytes.push_back(plain);
    if (origins_ != nullptr) origins_->push_back(from);
  }

 private:
  std::uint8_t byte(std::size_t i) const { return static_cast<std::uint8_t>(utf8_[i]); }

  // Converts utf8[at, to) and gives each byte it adds the origin `from`
  // when origins are kept; a character the code page lacks is put as
  // kForeignLetter and the conversion goes on after it.
  std::optional<EncodingFault> step(std::size_t& at, std::size_t to, std::size_t from) {
    const std::size_t before = out_.bytes.size();
    std::optional<EncodingFault> f = to_trie_.append(utf8_.substr(at, to - at), out_.bytes);
    // A byte 0 of the text separates words as before; kForeignLetter is 0.
    std::replace(out_.bytes.begin() + static_cast<long>(before), out_.bytes.end(), kForeignLetter,
                 '\x01');
    if (origins_ != nullptr) origins_->resize(out_.bytes.size(), from);
    if (!f) {
      at = to;
      return std::nullopt;
    }
    const std::size_t where = at + f->offset;
    if (f->character < 0) {
      f->offset = where;
      f->line = 1 + static_cast<std::size_t>(
                        std::count(utf8_.begin(), utf8_.begin() + static_cast<long>(where), '\n'));
      return f;
    }
    out_.foreign.push_back({out_.bytes.size(), f->character});
    put(kForeignLetter, where);
    at = where + utf8_length(f->character);
    return std::nullopt;
  }

  std::optional<EncodingFault> by_piece(std::size_t at, std::size_t to) {
    while (at < to) {
      if (std::optional<EncodingFault> f = step(at, to, at)) return f;
    }
    return std::nullopt;
  }

  // With origins: a piece is converted at once when it gives one byte a
  // character, as a code page does, each byte then coming from the
  // character in its place; otherwise again a character at a time.
  std::optional<EncodingFault> with_origins(std::size_t at, std::size_t to) {
    while (at < to) {
      const std::size_t start = at;
      const std::size_t bytes = out_.bytes.size();
      const std::size_t foreign = out_.foreign.size();
      if (std::optional<EncodingFault> f = step(at, to, start)) return f;
      if (one_byte_each(start, at, bytes)) continue;
      out_.bytes.resize(bytes);
      out_.foreign.resize(foreign);
      origins_->resize(bytes);
      if (std::optional<EncodingFault> f = by_character(start, at)) return f;
    }
    return std::nullopt;
  }

  // When utf8[from, to) holds as many characters as the bytes from
  // `bytes` on, gives each of those bytes the offset of its character.
  bool one_byte_each(std::size_t from, std::size_t to, std::size_t bytes) {
    std::size_t k = bytes;
    for (std::size_t i = from; i < to; ++i) {
      if (is_utf8_continuation(byte(i))) continue;
      if (k == out_.bytes.size()) return false;
      (*origins_)[k++] = i;
    }
    return k == out_.bytes.size();
  }

  std::optional<EncodingFault> by_character(std::size_t at, std::size_t to) {
    while (at < to) {
      const long c = decode_utf8(utf8_.substr(at, to - at));
      // Bytes that are not a character go to the converter, which says so.
      const std::size_t next = c < 0 ? to : at + utf8_length(c);
      const std::size_t from = at;
      if (std::optional<EncodingFault> f = step(at, next, from)) return f;
    }
    return std::nullopt;
  }

  std::string_view utf8_;
  Converter& to_trie_;
  EncodedText& out_;
  std::vector<std::size_t>* origins_;
};

}  // namespace

std::optional<EncodingFault> encode_text(std::string_view utf8, Converter& to_trie,
                                         EncodedText& out, std::vector<std::size_t>* origins) {
  out.bytes.clear();
  out.bytes.reserve(utf8.size() + 1);
  out.foreign.clear();
  if (origins != nullptr) origins->clear();
  to_trie.start();
  Encoder encoder(utf8, to_trie, out, origins);
  std::size_t done = 0;  // the text before it is converted
  std::size_t i = next_non_ascii(utf8, 0);
  while (i < utf8.size()) {
    const Mark mark = mark_at(utf8, i);
    if (mark.length == 0) {
      i = next_non_ascii(utf8, i + 1);
      continue;
    }
    if (std::optional<EncodingFault> f = encoder.convert(done, i)) return f;
    if (mark.plain == kApostrophe) {
      out.foreign.push_back({out.bytes.size(), decode_utf8(utf8.substr(i, mark.length))});
    }
    encoder.put(mark.plain, i);
    done = i + mark.length;
    i = next_non_ascii(utf8, done);
  }
  if (std::optional<EncodingFault> f = encoder.convert(done, utf8.size())) return f;
  if (std::optional<EncodingFault> f = to_trie.finish(out.bytes)) {
    f->offset = utf8.size();
    f->line = 1 + static_cast<std::size_t>(std::count(utf8.begin(), utf8.end(), '\n'));
    return f;
  }
  if (origins != nullptr) origins->resize(out.bytes.size(), utf8.size());
  return std::nullopt;
}

void append_foreign(const EncodedText& text, std::uint64_t at, std::size_t length,
                    std::string& out) {
  auto it = std::lower_bound(
      text.foreign.begin(), text.foreign.end(), at,
      [](const EncodedText::Foreign& f, std::uint64_t offset) { return f.at < offset; });
  for (; it != text.foreign.end() && it->at < at + length; ++it) {
    if (text.bytes[static_cast<std::size_t>(it->at)] == kForeignLetter) {
      append_utf8(it->character, out);
    }
  }
}

void word_as_written(const EncodedText& text, std::uint64_t at, std::size_t length,
                     Converter& to_utf8, std::string& out) {
  out.clear();
  std::string part;
  const auto convert_back = [&](std::uint64_t from, std::uint64_t to) {
    const std::string_view bytes =
        std::string_view(text.bytes)
            .substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
    if (to_utf8.convert(bytes, part)) {
      out.append(bytes);
    } else {
      out.append(part);
    }
  };
  std::uint64_t from = at;
  auto it = std::lower_bound(
      text.foreign.begin(), text.foreign.end(), at,
      [](const EncodedText::Foreign& f, std::uint64_t offset) { return f.at < offset; });
  for (; it != text.foreign.end() && it->at < at + length; ++it) {
    convert_back(from, it->at);
    append_utf8(it->character, out);
    from = it->at + 1;
  }
  convert_back(from, at + length);
}

}  // namespace triemill::look
