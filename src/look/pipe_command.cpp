#include "look/pipe_command.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "common/file_io.h"
#include "common/normal_form.h"
#include "common/utf8.h"
#include "common/version.h"
#include "format/word_text.h"
#include "look/encoded_text.h"
#include "look/look_exit.h"
#include "look/lookup.h"
#include "look/spell_commands.h"
#include "look/suggestions.h"
#include "look/text_words.h"
#include "look/unknown_words.h"

namespace triemill::look {
namespace {

// The version line the protocol begins with; clients read the version of
// the protocol from it.
constexpr std::string_view kVersionLine =
    "@(#) International Ispell Version 3.1.20 (compatible; trielook " TRIEMILL_VERSION ")\n";

bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
char upper(char c) { return is_lower(c) ? static_cast<char>(c - 0x20) : c; }

// `suggestion` (as stored, lower-cased) written in the case of `word`:
// all in capitals when `word` has two capitals A-Z and no a-z, with a
// capital first when `word` begins with one.
void shape_like(std::string_view word, std::string& suggestion) {
  const long capitals = std::count_if(word.begin(), word.end(), is_upper);
  if (capitals >= 2 && std::none_of(word.begin(), word.end(), is_lower)) {
    std::transform(suggestion.begin(), suggestion.end(), suggestion.begin(), upper);
  } else if (!word.empty() && is_upper(word[0]) && !suggestion.empty()) {
    suggestion[0] = upper(suggestion[0]);
  }
}

// Composes `line` to NFC into `composed` when that changes it (else
// returns false), giving for each byte of `composed` the offset in `line`
// of the character it comes from. A line is composed in pieces that each
// begin before a byte below 0x80, which no composition reaches across;
// within a piece that changes, the k-th character is said to come from
// the k-th (or the last) of the piece.
bool compose_with_origins(std::string_view line, std::string& composed,
                          std::vector<std::size_t>& origins) {
  if (!compose_lines(line, composed)) return false;
  composed.clear();
  origins.clear();
  std::string part;
  std::vector<std::size_t> starts;
  for (std::size_t s = 0; s < line.size();) {
    std::size_t e = s + 1;
    while (e < line.size() && static_cast<std::uint8_t>(line[e]) >= 0x80) ++e;
    const std::string_view piece = line.substr(s, e - s);
    if (compose_lines(piece, part)) {
      starts.clear();
      for (std::size_t i = s; i < e; ++i) {
        if (!is_utf8_continuation(static_cast<std::uint8_t>(line[i]))) starts.push_back(i);
      }
      std::size_t k = 0;
      for (std::size_t i = 0; i < part.size(); ++i) {
        if (i > 0 && !is_utf8_continuation(static_cast<std::uint8_t>(part[i]))) ++k;
        origins.push_back(starts[std::min(k, starts.size() - 1)]);
      }
      composed.append(part);
    } else {
      for (std::size_t i = s; i < e; ++i) origins.push_back(i);
      composed.append(piece);
    }
    s = e;
  }
  return true;
}

class PipeSession : public RunSink {
 public:
  PipeSession(const TrieFile& file, const EditCosts& costs, std::size_t max, Console& out,
              Console& err, WordEncoding* encoding)
      : lookup_(file),
        suggester_(file, costs),
        max_(max),
        out_(out),
        err_(err),
        encoding_(encoding) {}

  // Answers one line of input, given without its line feed.
  void line(std::string_view line) {
    ++line_number_;
    if (line.empty()) {
      out_ << '\n';
      return;
    }
    const std::string_view rest = without_return(line.substr(1));
    switch (line[0]) {
      case '^':
        text(line, 1);
        return;
      case '!':
        terse_ = true;
        return;
      case '%':
        terse_ = false;
        verbose_ = false;
        return;
      case '`':
        verbose_ = true;
        return;
      case '*':
      case '&':
      case '@':
        accept(rest);
        return;
      case '#':
      case '+':
      case '-':
      case '~':
        return;
      case '$':
        if (line.starts_with("$$")) return;
        break;
      default:
        break;
    }
    text(line, 0);
  }

  void run(const TextRun& run) override {
    if (run.has_apostrophe && !accepted_.empty()) {
      key_of(run.bytes, run.offset, key_);
      if (accepted_.contains(key_)) {
        say_held(run.bytes, run.offset);
        return;
      }
    }
    for_each_word_of_run(run, lookup_, plain_,
                         [&](std::string_view word, std::size_t start, bool held) {
                           check(word, run.offset + start, held);
                         });
  }

  bool faulty() const { return faulty_; }

 private:
  static std::string_view without_return(std::string_view s) {
    while (!s.empty() && s.back() == '\r') s.remove_suffix(1);
    return s;
  }

  // Answers the words of line[from...].
  void text(std::string_view line, std::size_t from) {
    line_ = line;
    from_ = from;
    utf8_ = first_invalid_utf8(line) == line.size();
    counted_bytes_ = 0;
    counted_characters_ = 0;
    const std::string_view words = line.substr(from);
    if (encoding_ == nullptr) {
      TextSplitter splitter;
      splitter.feed(words, *this);
      splitter.finish(*this);
    } else {
      composed_ = compose_with_origins(words, composed_text_, composed_origins_);
      const std::string_view nfc = composed_ ? std::string_view(composed_text_) : words;
      if (std::optional<EncodingFault> f = encoding_->text_to_trie(nfc, converted_, &origins_)) {
        err_ << "trielook: standard input: line " << static_cast<long>(line_number_) << ": "
             << f->what << '\n';
        faulty_ = true;
      } else {
        TextSplitter splitter(TextBytes::kConverted);
        splitter.feed(converted_.bytes, *this);
        splitter.finish(*this);
      }
    }
    out_ << '\n';
  }

  // The word of `bytes` at `at` in the text as a key of accepted_: A-Z
  // lower-cased, U+2019 read as ', with the characters a code page lacks.
  void key_of(std::string_view bytes, std::uint64_t at, std::string& key, const EncodedText* text) {
    if (text == nullptr) {
      plain_apostrophes(bytes, key);
    } else {
      key.assign(bytes);
    }
    lower_word(key);
    if (text != nullptr && key.find(kForeignLetter) != std::string::npos) {
      key.push_back(kForeignLetter);
      append_foreign(*text, at, bytes.size(), key);
    }
  }
  void key_of(std::string_view bytes, std::uint64_t at, std::string& key) {
    key_of(bytes, at, key, encoding_ != nullptr ? &converted_ : nullptr);
  }

  void accept(std::string_view word) {
    if (word.empty()) return;
    if (encoding_ == nullptr) {
      key_of(word, 0, key_, nullptr);
    } else {
      EncodedText converted;
      if (encoding_->text_to_trie(word, converted)) return;
      key_of(converted.bytes, 0, key_, &converted);
    }
    accepted_.insert(key_);
  }

  void check(std::string_view word, std::uint64_t at, bool held) {
    const bool foreign = encoding_ != nullptr && word.find(kForeignLetter) != std::string::npos;
    if (held || word.size() < 2 || (!foreign && lookup_.contains(word))) {
      say_held(word, at);
      return;
    }
    if (!accepted_.empty()) {
      key_of(word, at, key_);
      if (accepted_.contains(key_)) {
        say_held(word, at);
        return;
      }
    }
    const std::span<const Suggestion> found = suggester_.suggest(word, max_);
    out_ << (found.empty() ? "# " : "& ") << written(word, at) << ' ';
    if (!found.empty()) out_ << static_cast<long>(found.size()) << ' ';
    out_ << static_cast<long>(character_offset(at));
    for (std::size_t k = 0; k < found.size(); ++k) {
      out_ << (k == 0 ? ": " : ", ");
      shaped_ = found[k].word;
      shape_like(word, shaped_);
      if (encoding_ == nullptr || encoding_->to_utf8(shaped_, suggestion_)) {
        out_ << shaped_;
      } else {
        out_ << suggestion_;
      }
    }
    out_ << '\n';
  }

  void say_held(std::string_view word, std::uint64_t at) {
    if (terse_) return;
    out_ << '*';
    if (verbose_) out_ << ' ' << written(word, at);
    out_ << '\n';
  }

  // The word of the text at `at` as the line has it.
  std::string_view written(std::string_view word, std::uint64_t at) {
    if (encoding_ == nullptr) return word;
    encoding_->written_word(converted_, at, word.size(), written_);
    return written_;
  }

  // Where the byte `at` of the text being answered stands in its line, in
  // characters (in bytes for a line that is not UTF-8). The words come in
  // order, so the characters are counted from the last one.
  std::size_t character_offset(std::uint64_t at) {
    std::size_t byte = static_cast<std::size_t>(at);
    if (encoding_ != nullptr) {
      byte = origins_[byte];
      if (composed_) byte = composed_origins_[byte];
    }
    byte += from_;
    if (!utf8_) return byte;
    if (byte < counted_bytes_) {
      counted_bytes_ = 0;
      counted_characters_ = 0;
    }
    for (; counted_bytes_ < byte; ++counted_bytes_) {
      if (!is_utf8_continuation(static_cast<std::uint8_t>(line_[counted_bytes_]))) {
        ++counted_characters_;
      }
    }
    return counted_characters_;
  }

  WordLookup lookup_;
  Suggester suggester_;
  const std::size_t max_;
  Console& out_;
  Console& err_;
  WordEncoding* const encoding_;
  bool terse_ = false;
  bool verbose_ = false;
  bool faulty_ = false;
  std::uint64_t line_number_ = 0;
  std::unordered_set<std::string> accepted_;  // keys (key_of) of the words accepted
  // The line being answered, where its text begins, whether it is UTF-8.
  std::string_view line_;
  std::size_t from_ = 0;
  bool utf8_ = true;
  std::size_t counted_bytes_ = 0;
  std::size_t counted_characters_ = 0;
  // With --encoding: the text composed (when that changed it) and
  // converted, and where each of their bytes comes from.
  bool composed_ = false;
  std::string composed_text_;
  std::vector<std::size_t> composed_origins_;
  EncodedText converted_;
  std::vector<std::size_t> origins_;
  std::string plain_, key_, written_, shaped_, suggestion_;
};

}  // namespace

int run_pipe(const TrieFile& file, const LookArguments& args, Console& out, Console& err,
             int input_fd, WordEncoding* encoding) {
  PipeSession session(file, suggestion_costs(args, encoding), suggestion_count(args), out, err,
                      encoding);
  out << kVersionLine;
  if (!out.flush()) return kLookError;
  const File in = File::borrowed(input_fd);
  std::string pending;  // a line begun in an earlier block
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const long n = read_some(in, buffer.data(), buffer.size());
    if (n < 0) {
      err << "trielook: standard input: cannot read: " << std::strerror(in.error()) << '\n';
      return kLookError;
    }
    if (n == 0) break;
    std::string_view block(buffer.data(), static_cast<std::size_t>(n));
    for (std::size_t end = block.find('\n'); end != std::string_view::npos;
         end = block.find('\n')) {
      if (pending.empty()) {
        session.line(block.substr(0, end));
      } else {
        pending.append(block.substr(0, end));
        session.line(pending);
        pending.clear();
      }
      // The client waits for the empty line that ends the answer.
      if (!out.flush()) return kLookError;
      block.remove_prefix(end + 1);
    }
    pending.append(block);
  }
  if (!pending.empty()) {
    session.line(pending);
    if (!out.flush()) return kLookError;
  }
  return session.faulty() ? kLookError : kLookOk;
}

}  // namespace triemill::look
