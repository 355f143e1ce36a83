#include "look/look_command.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>

#include "common/file_io.h"
#include "common/version.h"
#include "look/dot_export.h"
#include "look/foreign_file.h"
#include "look/json_text.h"
#include "look/look_arguments.h"
#include "look/letter_text.h"
#include "look/look_exit.h"
#include "look/lookup.h"
#include "look/spell_commands.h"
#include "look/trie_file.h"
#include "look/word_check.h"
#include "look/word_encoding.h"
#include "look/word_walk.h"
#include "format/list_encoding.h"
#include "format/word_reader.h"

namespace triemill::look {
namespace {

constexpr std::string_view kHelp =
    "Usage: trielook FILE.TRI [WORD...]\n"
    "       trielook --dump [--sorted] FILE.TRI\n"
    "       trielook --check [--json] FILE.TRI LIST\n"
    "       trielook --stats [--json] FILE.TRI\n"
    "       trielook --dot [--prefix=WORD] FILE.TRI\n"
    "       trielook --unknown [--lines] [--suggest [--max N]] FILE.TRI [TEXT...]\n"
    "       trielook --suggest [--max N] FILE.TRI [WORD...]\n"
    "Looks words up in a trie file made by triemill, finds the words of texts\n"
    "that it does not hold and suggests stored words for them, lists its words,\n"
    "or checks it against the word list it was made from.\n"
    "\n"
    "  FILE.TRI WORD...  print each WORD, a tab and \"found\" or \"missing\"; with\n"
    "                    no WORD, read the words from standard input, one a line\n"
    "  --dump            print every stored word, one a line, in trie order\n"
    "  --sorted          with --dump: sort the words by bytes\n"
    "  --check           compare the words stored with those LIST gives when\n"
    "                    compiled, and show the differences\n"
    "  --stats           count records, jumps, words, chains; depth and sharing\n"
    "  --dot             print a Graphviz drawing of a small trie file\n"
    "  --prefix=WORD     with --dot: draw only what lies below the prefix WORD,\n"
    "                    each shared sub-trie once (for files of any size)\n"
    "  --json            with --stats or --check: print the figures as one\n"
    "                    JSON object\n"
    "  --unknown         print the words of the TEXTs (or of standard input, or\n"
    "                    of '-') that the file does not hold, each once, in the\n"
    "                    order of their first appearance\n"
    "  --lines           with --unknown: every occurrence, as TEXT:LINE:COLUMN: word\n"
    "  --suggest         print \"WORD: ok\" for a WORD the file holds, else \"WORD:\"\n"
    "                    and the stored words within 2 edits; with --unknown,\n"
    "                    each unknown word with its suggestions\n"
    "  --max N           with --suggest: at most N suggestions (default 8)\n"
    "  --encoding=NAME   the trie file was built with triemill --encoding=NAME:\n"
    "                    words to look up, the LIST of --check and the TEXTs of\n"
    "                    --unknown are UTF-8 and converted to NAME; the words\n"
    "                    printed (--dump, --unknown, --suggest) are UTF-8\n"
    "  --help            print this help and exit\n"
    "  --version         print the version and exit\n"
    "  --                end of options (for a file name beginning with '-')\n"
    "\n"
    "Words are looked up as the editor does: A-Z lower-cased, other bytes as\n"
    "they are. Every command first checks the whole file.\n"
    "\n"
    "Exit status: 0 all words found (held), or the file matches the list; 1 a\n"
    "word missing (not held), or the file and the list differ; 2 a usage error,\n"
    "or a file or text that cannot be read, or a damaged file.\n"
    "See trielook(1).\n";

// The largest list that --check reads whole, its size known; a larger one
// is read as a stream.
constexpr std::uint64_t kReservedListBytes = std::uint64_t{1} << 30;

// How many of the missing and of the extra words --check shows.
constexpr std::size_t kShownDifferences = 10;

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

class Session {
 public:
  // `doing` is told what is being kept in memory at each step, for the
  // message when it runs out.
  Session(Console& out, Console& err, std::string& doing) : out_(out), err_(err), doing_(doing) {}

  // From here on words typed and shown are UTF-8, the trie's are in
  // `encoding`'s (not owned; nullptr: bytes as they stand).
  void set_encoding(WordEncoding* encoding) { encoding_ = encoding; }

  int usage(const std::string& message) {
    err_ << "trielook: " << message << "; try 'trielook --help'\n";
    return kLookError;
  }

  int file_error(const std::string& path, const std::string& message) {
    err_ << "trielook: " << path << ": " << message << '\n';
    return kLookError;
  }

  // Reads and checks the trie file; false after reporting its fault,
  // with a hint when the file is no trie file at all.
  bool load(const std::string& path, TrieFile& file) {
    std::string bytes;
    if (Status s = read_trie_bytes(path, bytes)) {
      file_error(path, s->message);
      return false;
    }
    if (Status s = decode_trie_file(bytes, file)) {
      file_error(path, s->message);
      if (const std::string hint = foreign_file_hint(bytes); !hint.empty()) {
        err_ << "trielook: hint: " << path << ": " << hint << '\n';
      }
      return false;
    }
    return true;
  }

  int lookup(const TrieFile& file, const std::vector<std::string>& words) {
    int code = kLookOk;
    for (const std::string& w : words) look_up(file, w, code);
    return code;
  }

  // The words on `input_fd`, one a line, carriage returns dropped, empty
  // lines skipped: each is looked up as soon as its line is read. A line
  // longer than any stored word is missing whatever it holds: it is
  // printed as it comes and not kept, so that an endless line needs no
  // more memory than a short one.
  int lookup_input(const TrieFile& file, int input_fd) {
    const File in = File::borrowed(input_fd);
    int code = kLookOk;
    std::string word;
    bool too_long = false;  // `word` went out already, the line goes on
    // With --encoding the line is UTF-8: a character is at most 4 bytes of
    // it and at least one of the trie's (//IGNORE aside), so a line of more
    // bytes than this holds more than any stored word.
    const std::size_t longest =
        encoding_ != nullptr ? std::size_t{kMaxUtf8Sequence} * kMaxWordLength : kMaxWordLength;
    const auto line_end = [&] {
      if (too_long) {
        out_ << "\tmissing\n";
        code = kLookMissing;
      } else if (!word.empty()) {
        look_up(file, word, code);
      }
      word.clear();
      too_long = false;
    };
    char buffer[1 << 16];
    for (;;) {
      const long n = read_some(in, buffer, sizeof buffer);
      if (n < 0) {
        return file_error("standard input", std::string("cannot read: ") + std::strerror(errno));
      }
      if (n == 0) break;
      for (long i = 0; i < n; ++i) {
        const char c = buffer[i];
        if (c == '\r') continue;
        if (c == '\n') {
          line_end();
        } else if (too_long) {
          out_ << c;
        } else {
          word.push_back(c);
          if (word.size() > longest) {
            out_ << word;
            word.clear();
            too_long = true;
          }
        }
      }
    }
    line_end();
    return code;
  }

  int dump(const std::string& path, const TrieFile& file, bool sorted) {
    int code = kLookOk;
    std::string shown;
    const auto write = [&](std::string_view w) {
      if (encoding_ == nullptr) {
        out_ << w << '\n';
      } else if (std::optional<EncodingFault> f = encoding_->to_utf8(w, shown)) {
        err_ << "trielook: " << path << ": stored word" << spaced_hex(w) << ": " << f->what << '\n';
        code = kLookMissing;
      } else {
        out_ << shown << '\n';
      }
    };
    doing_ = "listing the words of " + path;
    if (sorted) {
      for_each_word_sorted(file, write);
    } else {
      for_each_word(file, write);
    }
    return code;
  }

  // Reads the list as a stream and keeps its distinct words, sorted; then
  // walks the file's words in byte order and merges the two, keeping only
  // the counts and the first differences.
  int check(const std::string& path, const TrieFile& file, const std::string& list_path,
            bool json) {
    doing_ = "reading the words of " + list_path;
    const File list = open_for_reading(list_path);
    if (!list.is_open()) return file_error(list_path, std::string("cannot open: ") + std::strerror(errno));
    FileInfo info;
    if (file_info(list, info) && info.kind == FileKind::kOther) {
      return file_error(list_path, "not a regular file or a pipe (a device's text may never end)");
    }
    // With --encoding the list is read whole and converted as triemill
    // --encoding converts it; one it cannot convert is refused as the
    // compiler refuses it.
    std::optional<std::string> converted;
    if (encoding_ != nullptr) {
      std::string raw;
      switch (read_list_text(list, raw)) {
        case ListRead::kError:
          return file_error(list_path, std::string("cannot read: ") + std::strerror(list.error()));
        case ListRead::kTooLarge:
          return file_error(list_path, "too large to convert (more than " +
                                           std::to_string(kMaxConvertedListBytes >> 20) + " MB)");
        case ListRead::kDone:
          break;
      }
      converted.emplace();
      if (std::optional<EncodingFault> f = encoding_->list_to_trie(raw, *converted)) {
        return file_error(list_path, "line " + std::to_string(f->line) + ": " + f->what);
      }
    }
    WordSet expected;
    if (converted) {
      expected.add_list(std::move(*converted));
      converted.reset();
    } else if (info.kind == FileKind::kRegular && info.size <= kReservedListBytes) {
      // A list of known size is read whole, and its words are kept in
      // its own bytes.
      std::string text;
      if (!read_whole_list(list, static_cast<std::size_t>(info.size), text)) {
        return file_error(list_path, std::string("cannot read: ") + std::strerror(list.error()));
      }
      expected.add_list(std::move(text));
    } else {
      WordReader reader(list);
      std::string piece;
      std::string word;
      WordReader::Result result;
      while ((result = reader.next_piece(piece)) == WordReader::Result::kPiece) {
        if (stored_word(piece, word)) expected.add(word);
      }
      if (result == WordReader::Result::kError) {
        return file_error(list_path, std::string("cannot read: ") + std::strerror(errno));
      }
    }
    doing_ = "sorting the words of " + list_path;
    expected.sort_unique();
    doing_ = "comparing the words of " + path + " with " + list_path;
    WordMerge merge(expected, kShownDifferences);
    for_each_word_sorted(file, [&merge](std::string_view w) { merge.stored(w); });
    const WordComparison c = merge.finish();
    if (json) {
      JsonObject o(out_);
      o.number("expected", static_cast<long>(c.expected));
      o.number("stored", static_cast<long>(c.stored));
      o.number("missing", static_cast<long>(c.missing_count));
      o.number("extra", static_cast<long>(c.extra_count));
      o.strings("missing_words", first_few(c.missing));
      o.strings("extra_words", first_few(c.extra));
      o.boolean("equal", c.equal());
      o.finish();
      return c.equal() ? kLookOk : kLookMissing;
    }
    // A list's repeated lines count once: these are not the compiler's
    // "words processed".
    out_ << "expected: " << static_cast<long>(c.expected) << " distinct words\n"
         << "stored:   " << static_cast<long>(c.stored) << " distinct words\n"
         << "missing:  " << static_cast<long>(c.missing_count) << '\n'
         << "extra:    " << static_cast<long>(c.extra_count) << '\n';
    show("missing", c.missing, c.missing_count);
    show("extra", c.extra, c.extra_count);
    out_ << (c.equal() ? "The file stores exactly the words of the list.\n"
                       : "The file and the list differ.\n");
    return c.equal() ? kLookOk : kLookMissing;
  }

  int stats(const TrieFile& file, bool json) {
    long jumps = 0;
    long word_ends = 0;
    for (const TrieRecord& r : file.records) {
      if (r.is_jump()) ++jumps;
      if (r.word_end()) ++word_ends;
    }
    const TrieShape& s = file.shape;
    const long records = static_cast<long>(file.size());
    const long plain = static_cast<long>(s.plain_records);
    const long saved = plain - records;
    const bool has_share = plain > 0 && saved >= 0;
    const long tenths = has_share ? (saved * 1000 + plain / 2) / plain : 0;
    if (json) {
      JsonObject o(out_);
      o.number("records", records);
      o.number("jump_records", jumps);
      o.number("word_ends", word_ends);
      o.number("words", static_cast<long>(s.words));
      o.number("chains", static_cast<long>(s.chains));
      o.number("longest_chain", static_cast<long>(s.longest_chain));
      o.number("depth", static_cast<long>(s.depth));
      o.number("unreached_records", records - static_cast<long>(s.reached));
      o.number("plain_trie_records", plain);
      o.number("saved_records", saved);
      o.number("saved_bytes", saved * 4);
      if (has_share) {
        o.tenths("saved_percent", tenths);
      } else {
        o.null("saved_percent");
      }
      o.finish();
      return kLookOk;
    }
    line("records:", records);
    line("jump records:", jumps);
    line("word ends:", word_ends);
    line("words:", static_cast<long>(s.words));
    line("chains:", static_cast<long>(s.chains));
    line("longest chain:", static_cast<long>(s.longest_chain));
    line("depth:", static_cast<long>(s.depth));
    line("unreached records:", records - static_cast<long>(s.reached));
    line("plain trie records:", plain);
    out_ << "saved by sharing:    " << saved << " records, " << saved * 4 << " bytes";
    if (has_share) {
      out_ << " (" << tenths / 10 << '.' << tenths % 10 << "%)";
    }
    out_ << '\n';
    return kLookOk;
  }

  int dot(const std::string& path, const TrieFile& file) {
    if (file.size() > kMaxDotRecords) {
      return file_error(path, std::to_string(file.size()) +
                                  " records are too many to draw (at most " +
                                  std::to_string(kMaxDotRecords) +
                                  "); --prefix=WORD draws the part below a prefix");
    }
    write_dot(file, out_);
    return kLookOk;
  }

  int dot_below(const std::string& path, const TrieFile& file, const std::string& prefix) {
    const std::optional<std::uint32_t> root = find_prefix(file, prefix);
    if (!root) return file_error(path, "no word begins with '" + prefix + "'");
    const std::vector<std::uint32_t> drawn = records_below(file, *root);
    if (drawn.size() > kMaxDotRecords) {
      return file_error(path, "the prefix '" + prefix + "' holds " + std::to_string(drawn.size()) +
                                  " records, too many to draw (at most " +
                                  std::to_string(kMaxDotRecords) + "); try a longer prefix");
    }
    std::string letters = prefix;
    for (char& c : letters) c = static_cast<char>(lower_letter(static_cast<std::uint8_t>(c)));
    write_dot_below(file, *root, letters, drawn, out_);
    return kLookOk;
  }

 private:
  void look_up(const TrieFile& file, const std::string& w, int& code) {
    std::string bytes;
    const bool found = trie_bytes(w, bytes) && contains_word(file, bytes);
    out_ << w << '\t' << (found ? "found\n" : "missing\n");
    if (!found) code = kLookMissing;
  }

  void line(std::string_view label, long value) {
    out_ << label;
    for (std::size_t k = label.size(); k < 21; ++k) out_ << ' ';
    out_ << value << '\n';
  }

  // The differences shown of `words`: the first few, in UTF-8 with
  // --encoding (a word that cannot be converted as its bytes stand).
  std::vector<std::string> first_few(const std::vector<std::string>& words) {
    const std::size_t shown = words.size() < kShownDifferences ? words.size() : kShownDifferences;
    std::vector<std::string> few(words.begin(), words.begin() + static_cast<long>(shown));
    std::string utf8;
    for (std::string& w : few) {
      if (encoding_ != nullptr && !encoding_->to_utf8(w, utf8)) w = utf8;
    }
    return few;
  }

  // The first `words` of the `count` differences of one kind.
  void show(std::string_view what, const std::vector<std::string>& words, std::size_t count) {
    const std::vector<std::string> few = first_few(words);
    for (const std::string& w : few) out_ << what << " word: " << w << '\n';
    const std::size_t shown = few.size();
    if (count > shown) {
      out_ << "... and " << static_cast<long>(count - shown) << " more " << what << " words\n";
    }
  }

  // The bytes in the trie file that the word `w` as typed stands for;
  // false after saying why there are none.
  bool trie_bytes(const std::string& w, std::string& bytes) {
    if (encoding_ == nullptr) {
      bytes = w;
      return true;
    }
    if (std::optional<EncodingFault> f = encoding_->to_trie(w, bytes)) {
      err_ << "trielook: '" << w << "': " << f->what << '\n';
      return false;
    }
    return true;
  }

  // " 63 61 81": each byte as two hex digits after a blank.
  static std::string spaced_hex(std::string_view bytes) {
    std::string text;
    for (char c : bytes) text += ' ' + hex_byte(static_cast<std::uint8_t>(c)).substr(2);
    return text;
  }

  Console& out_;
  Console& err_;
  std::string& doing_;
  WordEncoding* encoding_ = nullptr;
};

// The command; `doing` tells what it was doing when memory ran out.
int run_look(const std::vector<std::string>& argv, Console& out, Console& err, int input_fd,
             std::string& doing) {
  Session session(out, err, doing);
  const LookArguments args = parse_look_arguments(argv);
  switch (args.command) {
    case LookCommand::kHelp:
      out << kHelp;
      return kLookOk;
    case LookCommand::kVersion:
      out << "trielook " TRIEMILL_VERSION "\n";
      return kLookOk;
    case LookCommand::kUsageError:
      return session.usage(args.error);
    default:
      break;
  }
  std::optional<WordEncoding> encoding;
  if (args.encoding) {
    std::string error;
    encoding = WordEncoding::open(*args.encoding, error);
    if (!encoding) {
      err << "trielook: " << error << " (iconv -l lists the names)\n";
      return kLookError;
    }
    session.set_encoding(&*encoding);
  }
  const std::string& path = args.operands[0];
  TrieFile file;
  doing = "reading " + path;
  if (!session.load(path, file)) return kLookError;
  doing = "working on " + path;
  switch (args.command) {
    case LookCommand::kDump:
      return session.dump(path, file, args.sorted);
    case LookCommand::kCheck:
      return session.check(path, file, args.operands[1], args.json);
    case LookCommand::kStats:
      return session.stats(file, args.json);
    case LookCommand::kDot:
      if (args.prefix) return session.dot_below(path, file, *args.prefix);
      return session.dot(path, file);
    case LookCommand::kUnknown:
      return run_unknown(file, args, {args.operands.begin() + 1, args.operands.end()}, out, err,
                         input_fd, encoding ? &*encoding : nullptr, &doing);
    default:
      break;
  }
  std::vector<std::string> words(args.operands.begin() + 1, args.operands.end());
  if (words.empty()) {
    doing = "reading the words of standard input";
    if (args.command == LookCommand::kSuggest) {
      return run_suggest_input(file, args, out, err, input_fd, encoding ? &*encoding : nullptr);
    }
    return session.lookup_input(file, input_fd);
  }
  if (args.command == LookCommand::kSuggest) {
    return run_suggest(file, args, words, out, err, encoding ? &*encoding : nullptr);
  }
  return session.lookup(file, words);
}

}  // namespace

int run_trielook(const std::vector<std::string>& argv, Console& out, Console& err, int input_fd) {
  std::string doing = "starting";
  try {
    return run_look(argv, out, err, input_fd, doing);
  } catch (const std::bad_alloc&) {
    err << "trielook: out of memory while " << doing << '\n';
    return kLookError;
  }
}

}  // namespace triemill::look
