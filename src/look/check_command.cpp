#include "look/check_command.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "common/file_io.h"
#include "common/status.h"
#include "format/list_encoding.h"
#include "format/word_reader.h"
#include "look/json_text.h"
#include "look/word_check.h"
#include "look/word_walk.h"

namespace triemill::look {
namespace {

// The largest list that --check reads whole, its size known; a larger one
// is read as a stream.
constexpr std::uint64_t kReservedListBytes = std::uint64_t{1} << 30;

// How many of the missing and of the extra words --check shows.
constexpr std::size_t kShownDifferences = 10;

Status cannot_read(int error) {
  return look_error(std::string("cannot read: ") + std::strerror(error));
}

// Reads the rest of `file`, `size` bytes by its size, into `text` (more
// if it has grown meanwhile); false on a read error (the file's error()
// says why).
bool read_whole_list(const File& file, std::size_t size, std::string& text) {
  text.resize(size);
  std::size_t got = 0;
  while (got < size) {
    const long n = read_some(file, text.data() + got, size - got);
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  text.resize(got);
  return got < size || read_up_to(file, text, SIZE_MAX);
}

// With --encoding the list is read whole and converted as triemill
// --encoding converts it; one it cannot convert is refused as the
// compiler refuses it.
Status read_encoded_list(const File& list, WordEncoding& encoding, WordSet& expected) {
  std::string raw;
  switch (read_list_text(list, raw)) {
    case ListRead::kError:
      return cannot_read(list.error());
    case ListRead::kTooLarge:
      return look_error(too_large_to_convert());
    case ListRead::kDone:
      break;
  }
  std::string converted;
  if (std::optional<EncodingFault> f = encoding.list_to_trie(raw, converted)) {
    return look_error("line " + std::to_string(f->line) + ": " + f->what);
  }
  raw = {};
  expected.add_list(std::move(converted));
  return std::nullopt;
}

// A list read as a stream: its words are copied out of each piece.
Status read_list_stream(const File& list, WordSet& expected) {
  WordReader reader(list);
  std::string piece;
  std::string word;
  WordReader::Result result;
  while ((result = reader.next_piece(piece)) == WordReader::Result::kPiece) {
    if (stored_word(piece, word)) expected.add(word);
  }
  if (result == WordReader::Result::kError) return cannot_read(errno);
  return std::nullopt;
}

// Reads the words that compiling the list at `list_path` stores into
// `expected`, not yet sorted.
Status read_list_words(LookContext& context, const std::string& list_path, WordSet& expected) {
  const File list = open_for_reading(list_path);
  if (!list.is_open()) return look_error(std::string("cannot open: ") + std::strerror(errno));
  FileInfo info;
  if (file_info(list, info) && info.kind == FileKind::kOther) {
    return look_error("not a regular file or a pipe (a device's text may never end)");
  }
  if (context.encoding != nullptr) return read_encoded_list(list, *context.encoding, expected);
  if (info.kind == FileKind::kRegular && info.size <= kReservedListBytes) {
    // A list of known size is read whole, and its words are kept in its
    // own bytes.
    std::string text;
    if (!read_whole_list(list, static_cast<std::size_t>(info.size), text)) {
      return cannot_read(list.error());
    }
    expected.add_list(std::move(text));
    return std::nullopt;
  }
  return read_list_stream(list, expected);
}

// Prints a comparison, as text or as one JSON object.
class CheckReport {
 public:
  CheckReport(LookContext& context, const WordComparison& c) : context_(context), c_(c) {}

  void json() {
    JsonObject o(context_.out);
    o.number("expected", static_cast<long>(c_.expected));
    o.number("stored", static_cast<long>(c_.stored));
    o.number("missing", static_cast<long>(c_.missing_count));
    o.number("extra", static_cast<long>(c_.extra_count));
    o.strings("missing_words", first_few(c_.missing));
    o.strings("extra_words", first_few(c_.extra));
    o.boolean("equal", c_.equal());
    o.finish();
  }

  void text() {
    // A list's repeated lines count once: these are not the compiler's
    // "words processed".
    context_.out << "expected: " << static_cast<long>(c_.expected) << " distinct words\n"
                 << "stored:   " << static_cast<long>(c_.stored) << " distinct words\n"
                 << "missing:  " << static_cast<long>(c_.missing_count) << '\n'
                 << "extra:    " << static_cast<long>(c_.extra_count) << '\n';
    show("missing", c_.missing, c_.missing_count);
    show("extra", c_.extra, c_.extra_count);
    context_.out << (c_.equal() ? "The file stores exactly the words of the list.\n"
                                : "The file and the list differ.\n");
  }

 private:
  // The differences shown of `words`: the first few, in UTF-8 with
  // --encoding (a word that cannot be converted as its bytes stand).
  std::vector<std::string> first_few(const std::vector<std::string>& words) {
    const std::size_t shown = words.size() < kShownDifferences ? words.size() : kShownDifferences;
    std::vector<std::string> few(words.begin(), words.begin() + static_cast<long>(shown));
    std::string utf8;
    for (std::string& w : few) {
      if (context_.encoding != nullptr && !context_.encoding->to_utf8(w, utf8)) w = utf8;
    }
    return few;
  }

  // The first `words` of the `count` differences of one kind.
  void show(std::string_view what, const std::vector<std::string>& words, std::size_t count) {
    const std::vector<std::string> few = first_few(words);
    for (const std::string& w : few) context_.out << what << " word: " << w << '\n';
    const std::size_t shown = few.size();
    if (count > shown) {
      context_.out << "... and " << static_cast<long>(count - shown) << " more " << what
                   << " words\n";
    }
  }

  LookContext& context_;
  const WordComparison& c_;
};

}  // namespace

// Reads the list and keeps its distinct words, sorted; then walks the
// file's words in byte order and merges the two, keeping only the counts
// and the first differences.
int run_check(LookContext& context, const std::string& path, const TrieFile& file,
              const std::string& list_path, bool json) {
  context.doing = "reading the words of " + list_path;
  WordSet expected;
  if (Status s = read_list_words(context, list_path, expected)) {
    return context.file_error(list_path, s->message);
  }
  context.doing = "sorting the words of " + list_path;
  expected.sort_unique();
  context.doing = "comparing the words of " + path + " with " + list_path;
  WordMerge merge(expected, kShownDifferences);
  for_each_word_sorted(file, [&merge](std::string_view w) { merge.stored(w); });
  const WordComparison c = merge.finish();
  CheckReport report(context, c);
  if (json) {
    report.json();
  } else {
    report.text();
  }
  return c.equal() ? kLookOk : kLookMissing;
}

}  // namespace triemill::look
