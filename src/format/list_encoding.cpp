#include "format/list_encoding.h"

#include <algorithm>
#include <cstring>

#include "common/normal_form.h"
#include "common/utf8.h"
#include "format/word_reader.h"

namespace triemill {
namespace {
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// Bytes asked for by one read.
constexpr std::size_t kReadChunk = std::size_t{1} << 20;
// Text looked through at a time for the next character the encoding
// cannot hold, once one has been left out (it ends at a line end): it
// starts small and doubles while none is found, so that the room made
// for each look stays near the distance between such characters, whether
// they are far apart or on every other line.
constexpr std::size_t kLeastProbeWindow = 256;
constexpr std::size_t kMostProbeWindow = std::size_t{1} << 20;
constexpr std::size_t kNone = std::string_view::npos;

// The lines of a text, asked for in the order of the text: each is found
// from where the one before was.
class LineCursor {
 public:
  explicit LineCursor(std::string_view text) : text_(text) {}

  // Line `line` (from 1, not before the one asked for last), without its
  // line feed.
  std::string_view line(std::size_t line) {
    while (line_ < line && begin_ < text_.size()) {
      const std::size_t newline = text_.find('\n', begin_);
      begin_ = newline == kNone ? text_.size() : newline + 1;
      ++line_;
    }
    const std::size_t newline = text_.find('\n', begin_);
    return text_.substr(begin_, (newline == kNone ? text_.size() : newline) - begin_);
  }

  std::size_t offset_of(std::string_view line) const {
    return static_cast<std::size_t>(line.data() - text_.data());
  }

 private:
  std::string_view text_;
  std::size_t begin_ = 0;
  std::size_t line_ = 1;
};

// One list's conversion: the text as given (without a byte-order mark and
// what follows 0x1A), the text converted (it with its lines in NFC), and
// where faults and words of the one are in the other.
class ListConversion {
 public:
  ListConversion(std::string_view given, std::size_t mark, std::string_view source)
      : given_(given), source_(source), mark_(mark), given_lines_(given) {}

  std::string_view source() const { return source_; }

  // `fault` placed at offset `at` of the converted text, on line `line`.
  EncodingFault place(EncodingFault fault, std::size_t at, std::size_t line) {
    fault.line = line;
    fault.offset = mark_ + given_offset(at, line);
    return fault;
  }

  // The line `line` of the list as given, without its line end.
  std::string_view given_line(std::size_t line) {
    std::string_view text = given_lines_.line(line);
    if (text.ends_with('\r')) text.remove_suffix(1);
    return text;
  }

  // The start of the line of the converted text that holds offset `at`.
  std::size_t line_begin(std::size_t at) const {
    const std::size_t newline = at == 0 ? kNone : source_.rfind('\n', at - 1);
    return newline == kNone ? 0 : newline + 1;
  }

  // The end of that line (its line feed, or the end of the text).
  std::size_t line_end(std::size_t at) const {
    const std::size_t newline = source_.find('\n', at);
    return newline == kNone ? source_.size() : newline;
  }

 private:
  std::size_t given_offset(std::size_t at, std::size_t line) {
    if (source_.data() == given_.data()) return at;
    const std::string_view given = given_lines_.line(line);
    const std::size_t begin = line_begin(at);
    const std::string_view converted = source_.substr(begin, line_end(at) - begin);
    const std::size_t given_begin = given_lines_.offset_of(given);
    return given == converted ? given_begin + (at - begin) : given_begin;
  }

  std::string_view given_;
  std::string_view source_;
  std::size_t mark_;
  LineCursor given_lines_;
};

void record_word(ListConversion& list, std::size_t line, long character, SkippedWords& skipped) {
  ++skipped.count;
  if (skipped.first.size() >= SkippedWords::kKept) return;
  SkippedWords::Word word;
  word.line = line;
  word.character = character;
  std::string_view text = list.given_line(line);
  if (text.size() > SkippedWords::kKeptText) {
    std::size_t cut = SkippedWords::kKeptText;
    while (cut > 0 && is_utf8_continuation(static_cast<std::uint8_t>(text[cut]))) --cut;
    text = text.substr(0, cut);
    word.cut = true;
  }
  word.text = std::string(text);
  skipped.first.push_back(std::move(word));
}

// The conversion of the list's converted text after `fault`, the first
// character the encoding cannot hold, with the lines that hold one left
// out. `converter` writes the lines kept as one text (so that a stateful
// encoding or one that begins with a byte-order mark comes out as for the
// list without the lines left out); a second conversion looks ahead for
// the next such character, a window of lines at a time.
std::optional<EncodingFault> convert_skipping(ListConversion& list, Converter& converter,
                                              std::string& out, SkippedWords& skipped,
                                              EncodingFault fault) {
  const std::string_view source = list.source();
  std::string error;
  std::optional<Converter> probe = converter.reopen(error);
  if (!probe) {
    fault.what = error;
    return list.place(fault, fault.offset, fault.line);
  }
  out.clear();
  converter.start();
  std::string scratch;
  std::size_t start = 0;       // the converted text before it is done with
  std::size_t start_line = 1;  // the line it begins
  std::size_t window = kLeastProbeWindow;
  for (;;) {
    // `fault` counts from `start`: a character the encoding lacks.
    const std::size_t at = start + fault.offset;
    const std::size_t line = start_line + fault.line - 1;
    const std::size_t begin = list.line_begin(at);
    const std::size_t end = list.line_end(at);
    if (std::optional<EncodingFault> f =
            converter.append(source.substr(start, begin - start), out)) {
      return list.place(*f, start + f->offset, start_line + f->line - 1);
    }
    // Bytes that are not UTF-8 in the rest of the line stop the run as
    // they would without the line left out.
    const std::size_t bad = at + first_invalid_utf8(source.substr(at, end - at));
    if (bad < end) {
      std::optional<EncodingFault> f = probe->convert(source.substr(bad, end - bad), scratch);
      if (f && f->character < 0) return list.place(*f, bad + f->offset, line);
    }
    record_word(list, line, fault.character, skipped);
    start = end == source.size() ? end : end + 1;
    start_line = line + 1;
    // On to the next character the encoding lacks, or to the end.
    for (;;) {
      if (start == source.size()) {
        if (std::optional<EncodingFault> f = converter.finish(out)) {
          return list.place(*f, source.size(), start_line);
        }
        return std::nullopt;
      }
      std::size_t window_end = std::min(source.size(), start + window);
      if (window_end < source.size()) window_end = list.line_end(window_end);
      if (window_end < source.size()) ++window_end;  // its line feed
      const std::string_view piece = source.substr(start, window_end - start);
      std::optional<EncodingFault> next = probe->convert(piece, scratch);
      if (!next || next->character < 0) {
        // The window converts, or the writing stops where the look-ahead
        // did, on bytes that are not valid UTF-8.
        if (std::optional<EncodingFault> f = converter.append(piece, out)) {
          return list.place(*f, start + f->offset, start_line + f->line - 1);
        }
        if (next) return list.place(*next, start + next->offset, start_line + next->line - 1);
        start_line += static_cast<std::size_t>(std::count(piece.begin(), piece.end(), '\n'));
        start = window_end;
        window = std::min(kMostProbeWindow, 2 * window);
        continue;
      }
      window = std::clamp(2 * next->offset, kLeastProbeWindow, kMostProbeWindow);
      fault = std::move(*next);
      break;
    }
  }
}

}  // namespace

std::string too_large_to_convert() {
  return "too large to convert (more than " + std::to_string(kMaxConvertedListBytes >> 20) + " MB)";
}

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
                                               std::string& out, SkippedWords* skipped) {
  if (skipped != nullptr) *skipped = SkippedWords();
  std::string_view text = utf8_list.substr(0, utf8_list.find(kEndOfText));
  const std::size_t mark = text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
  text.remove_prefix(mark);
  std::string composed;
  ListConversion list(text, mark,
                      compose_lines(text, composed) ? std::string_view(composed) : text);
  std::optional<EncodingFault> fault = converter.convert(list.source(), out);
  if (!fault) return std::nullopt;
  if (skipped == nullptr || fault->character < 0) {
    return list.place(*fault, fault->offset, fault->line);
  }
  return convert_skipping(list, converter, out, *skipped, std::move(*fault));
}

}  // namespace triemill
