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
#include "format/word_text.h"
#include "look/json_text.h"
#include "look/word_check.h"

namespace triemill::look {
namespace {

// The largest list of known size for whose words, should none be stored,
// room is made at once; those of a larger one grow as they come.
constexpr std::uint64_t kReservedListBytes = std::uint64_t{1} << 30;

// How many of the missing and of the extra words --check shows.
constexpr std::size_t kShownDifferences = 10;

Status cannot_read(int error) {
  return look_error(std::string("cannot read: ") + std::strerror(error));
}

// Gives `tally` the words that compiling `reader`'s list stores: each
// piece's word of two or more bytes, lower-cased.
WordReader::Result tally_words(WordReader& reader, WordTally& tally) {
  std::string_view piece_word;
  std::string word;
  WordReader::Result result;
  while ((result = reader.next_word(piece_word)) == WordReader::Result::kPiece) {
    if (piece_word.size() < 2) continue;
    word.assign(piece_word);
    lower_word(word);
    tally.expected(word);
  }
  return result;
}

// With --encoding the list is read whole and converted as triemill
// --encoding converts it; one it cannot convert is refused as the
// compiler refuses it.
Status tally_encoded_list(const File& list, WordEncoding& encoding, WordTally& tally) {
  std::string converted;
  {
    std::string raw;
    switch (read_list_text(list, raw)) {
      case ListRead::kError:
        return cannot_read(list.error());
      case ListRead::kTooLarge:
        return look_error(too_large_to_convert());
      case ListRead::kDone:
        break;
    }
    if (std::optional<EncodingFault> f = encoding.list_to_trie(raw, converted)) {
      return look_error("line " + std::to_string(f->line) + ": " + f->what);
    }
  }
  WordReader reader{std::string_view(converted)};
  tally_words(reader, tally);
  return std::nullopt;
}

// Gives `tally` the words that compiling the list at `list_path` stores,
// read as a stream (converted whole with --encoding).
Status tally_list_words(LookContext& context, const std::string& list_path, WordTally& tally) {
  const File list = open_for_reading(list_path);
  if (!list.is_open()) return look_error(std::string("cannot open: ") + std::strerror(errno));
  FileInfo info;
  if (file_info(list, info) && info.kind == FileKind::kOther) {
    return look_error("not a regular file or a pipe (a device's text may never end)");
  }
  if (context.encoding != nullptr) return tally_encoded_list(list, *context.encoding, tally);
  if (info.kind == FileKind::kRegular && info.size <= kReservedListBytes) {
    tally.reserve(static_cast<std::size_t>(info.size));
  }
  WordReader reader(list);
  if (tally_words(reader, tally) == WordReader::Result::kError) return cannot_read(list.error());
  return std::nullopt;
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

// Looks each word of the list up as it is read, marking the ranks of the
// stored words found and keeping the words not found; the stored words
// left unmarked are the extra ones.
int run_check(LookContext& context, const std::string& path, const TrieFile& file,
              const std::string& list_path, bool json) {
  context.doing = "comparing the words of " + path + " with " + list_path;
  WordTally tally(file, kShownDifferences);
  context.doing = "reading the words of " + list_path;
  if (Status s = tally_list_words(context, list_path, tally)) {
    return context.file_error(list_path, s->message);
  }
  context.doing = "comparing the words of " + path + " with " + list_path;
  const WordComparison c = tally.finish();
  CheckReport report(context, c);
  if (json) {
    report.json();
  } else {
    report.text();
  }
  return c.equal() ? kLookOk : kLookMissing;
}

}  // namespace triemill::look
