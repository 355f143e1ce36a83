#include "driver/run.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "common/encoding.h"
#include "common/file_io.h"
#include "common/limits.h"
#include "common/status.h"
#include "compress/compression.h"
#include "driver/arguments.h"
#include "driver/base_lock.h"
#include "driver/encoded_list.h"
#include "driver/error_note.h"
#include "driver/key_question.h"
#include "driver/usage.h"
#include "driver/user_dictionary.h"
#include "driver/user_journal.h"
#include "output/link_fixup.h"
#include "output/record_list.h"
#include "output/serialiser.h"
#include "trie/trie_builder.h"
#include "trie/unit_listing.h"
#include "trie/unit_store.h"
#include "trie/word_reader.h"

namespace triemill {
namespace {

constexpr std::string_view kBanner =
    "TRIEMILL 1.0 - Dictionary compiler for Quillpad\n"
    "Compiles word lists into letter-trie files for the Quillpad spell checker.\n"
    "Free software under the MIT License; it comes with no warranty.\n"
    "\n";

// `n` in decimal with a comma between groups of three digits.
std::string with_commas(long n) {
  const std::string digits = std::to_string(n);
  std::string text;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) text.push_back(',');
    text.push_back(digits[i]);
  }
  return text;
}

// What a run stopped by the default unit limit says on standard error.
std::string large_hint(const std::string& base) {
  std::string hint = "triemill: hint: this list needs more trie nodes than the default ";
  hint += with_commas(long{kMaxUnitIndex} + 1);
  hint += "; 'triemill --large ";
  if (base.starts_with("--")) hint += "-- ";
  hint += base;
  hint += " -o' compiles lists whose trie file fits the format (at most ";
  hint += with_commas(long{kMaxRecords});
  hint += " records)\n";
  return hint;
}

// The passes of one compilation, with the unit file and trie file they
// work on. Holds the units and records in memory; the files get their
// bytes when the run ends.
//
// Before the fixup the records link to unit indices. A trie within the
// default unit limit has them written to the trie file after the
// serialisation and at a stop, as the links fit the file's 20 bits; a
// larger one (--large) gets its trie file once, after the fixup, and an
// empty one at any stop before.
class Compilation {
 public:
  Compilation(const std::string& base, bool large, Console& out, Console& err, FileSystem& fs)
      : base_(base), trie_name_(base + ".TRI"), unit_name_(base + ".TR$"), large_(large),
        out_(out), err_(err), fs_(fs) {}

  // Creates the trie file and the unit file (steps that can fail before
  // any pass). Returns the exit code on failure, -1 on success.
  int create_files() {
    trie_file_ = create_read_write(trie_name_, false, fs_);
    if (!trie_file_.is_open()) {
      const int code = report({kExitFailure, "ERROR: Cannot create " + trie_name_ + ".\n"});
      file_reason(out_, err_, trie_name_, trie_file_.error());
      return code;
    }
    // The unit file is scratch that gets truncated and deleted: never
    // through a symbolic link.
    unit_file_ = create_read_write(unit_name_, true, fs_);
    if (!unit_file_.is_open()) {
      const int code = report({kExitFailure, "ERROR: Cannot create " + unit_name_ + ".\n"});
      file_reason(out_, err_, unit_name_, unit_file_.error());
      return code;
    }
    return -1;
  }

  // Runs every pass; returns the exit code. A run that memory cannot hold
  // (the store grows with the list under --large) stops with exit code 1
  // and leaves its files as any other stop.
  // With `converted` the words are read from it (the list converted in
  // memory) instead of from the file.
  int compile(File word_list, const std::optional<std::string>& converted,
              const std::string& list_name, bool optimize, int verbosity) {
    try {
      return run_passes(std::move(word_list), converted, list_name, optimize, verbosity);
    } catch (const std::bad_alloc&) {
      try {
        return stop({kExitFailure, "\nERROR: Not enough memory.\n"});
      } catch (const std::bad_alloc&) {
        out_ << "ERROR: Not enough memory to save " << unit_name_ << ".\n";
        return kExitFailure;
      }
    }
  }

 private:
  int run_passes(File word_list, const std::optional<std::string>& converted,
                 const std::string& list_name, bool optimize, int verbosity) {
    out_ << "Creating trie structure...\n";
    {
      WordReader reader = converted ? WordReader(*converted) : WordReader(word_list);
      if (Status s = build_trie(reader, list_name, store_, verbosity, out_, max_unit_index(large_))) {
        const int code = stop(*s, list_name, word_list.error());
        if (s->exit_code == kExitTooLarge && !large_) note(out_, err_, large_hint(base_));
        return code;
      }
    }
    if (!word_list.close()) {
      return stop({kExitFailure, "ERROR: Cannot read " + list_name + ".\n"}, list_name,
                  word_list.error());
    }

    if (optimize) {
      out_ << "Compressing trie...\n";
      CompressionCounts counts;
      if (Status s = compress_trie(store_, out_, counts)) return stop(*s);
      out_ << " Compression reduced " << counts.reduced << " sub-tries\n";
      out_ << " (" << counts.conflicts << " hashing conflicts)\n";
    }

    if (verbosity != 0) list_units(store_, out_);

    out_ << "Sorting trie...\n";
    if (Status s = sort_trie(store_, 0, records_, out_)) return stop(*s);
    if (early_records() && !write_records()) return trie_write_failed();
    out_ << ' ' << static_cast<long>(records_.size()) << " units left after compression and sort.\n";

    out_ << "Updating links...\n";
    if (Status s = fix_links(store_, records_, out_)) return stop(*s);
    if (!write_records()) return trie_write_failed();
    // The blanks clear the last progress line: without progress lines
    // there is none.
    if (out_.shows_progress()) out_ << "                  \r";

    if (!trie_file_.close()) return stop(write_error(trie_name_));
    if (!unit_file_.close()) return stop(write_error(unit_name_));
    if (int error = 0; !remove_file(unit_name_, fs_, &error)) {
      const int code = report({kExitFailure, "ERROR: Cannot delete file '" + unit_name_ + "'!\n"});
      file_reason(out_, err_, unit_name_, error);
      return code;
    }
    out_ << "Done.\n";
    return kExitOk;
  }

  static Failure write_error(const std::string& name) {
    return {kExitFailure, "\nERROR: Cannot write " + name + ".\n"};
  }

  // A write to the trie file failed: it keeps what reached it, and the
  // stop does not try (and report) the same write again.
  int trie_write_failed() {
    trie_file_.close();
    return stop(write_error(trie_name_));
  }

  // Whether the trie file gets the records before the fixup (see above).
  bool early_records() const { return store_.count() <= kMaxUnitIndex + 1; }

  bool write_records() { return records_.write_to(trie_file_); }

  int report(const Failure& f) {
    out_ << f.message;
    return f.exit_code;
  }

  // A stop inside the passes: the unit file and the unfinished trie file
  // stay on disk with the bytes the passes have given them so far. The
  // reasons of failed file calls follow the messages, in their order: the
  // cause (the word list's `cause_error`, or a write or close of either
  // file), then those of the writes made here.
  int stop(const Failure& f, const std::string& cause_name = "", int cause_error = 0) {
    out_ << f.message;
    std::vector<const File*> failed;
    auto failed_too = [&failed](const File& file) {
      if (std::find(failed.begin(), failed.end(), &file) == failed.end()) failed.push_back(&file);
    };
    if (trie_file_.error() != 0) failed_too(trie_file_);
    if (unit_file_.error() != 0) failed_too(unit_file_);
    if (unit_file_.is_open() && !(store_.save_to(unit_file_) && unit_file_.close())) {
      out_ << "ERROR: Cannot write " << unit_name_ << ".\n";
      failed_too(unit_file_);
    }
    if (trie_file_.is_open() && !((!early_records() || write_records()) && trie_file_.close())) {
      out_ << "ERROR: Cannot write " << trie_name_ << ".\n";
      failed_too(trie_file_);
    }
    file_reason(out_, err_, cause_name, cause_error);
    for (const File* file : failed) {
      file_reason(out_, err_, file == &trie_file_ ? trie_name_ : unit_name_, file->error());
    }
    return f.exit_code;
  }

  std::string base_;
  std::string trie_name_;
  std::string unit_name_;
  bool large_;
  Console& out_;
  Console& err_;
  FileSystem& fs_;
  File trie_file_;
  File unit_file_;
  UnitStore store_;
  RecordList records_;
};

// The run on one base, from taking its lock to the end; `doing` tells
// what it was doing when memory ran out before the passes (they handle
// their own). With `encoding` (--encoding) the main list is UTF-8 and is
// converted as soon as it is open.
int run_on_base(const Arguments& args, const std::string& base, Console& out, Console& err,
                const Answers& answers, FileSystem& fs, const char*& doing, Converter* encoding) {
  const std::string main_name = base + ".DIC";
  const std::string user_name = base + ".USR";
  const std::string trie_name = base + ".TRI";

  doing = "locking the base";
  BaseLock lock;
  const auto waiting = [&] {
    err << "triemill: waiting for another run on '" << base << "' to finish\n";
    err.flush();
  };
  switch (lock.acquire(base, !args.options.no_wait, waiting, fs)) {
    case BaseLock::Result::kLocked:
      break;
    case BaseLock::Result::kBusy:
      err << "triemill: another run is working on '" << base
          << "'; stopping without waiting (--no-wait)\n";
      return kExitFailure;
    case BaseLock::Result::kFailed:
      err << "triemill: cannot lock '" << BaseLock::lock_name(base) << "': " << std::strerror(errno)
          << "\n";
      return kExitFailure;
  }

  doing = "integrating the user list";
  if (!recover_from_journal(JournalNames::of(base), err, fs)) return kExitFailure;
  // Opened without waiting for a writer: a FIFO is refused, not read.
  if (File user = open_file(user_name, OpenMode::kReadNonBlocking, fs); user.is_open()) {
    integrate_user_dictionary(std::move(user), base, out, err, answers, fs);
  }

  doing = "opening the files";
  File word_list = open_for_reading(main_name, fs);
  if (!word_list.is_open() || is_directory(word_list)) {
    out << "ERROR: Cannot open file '" << main_name << "'.\n";
    file_reason(out, err, main_name, word_list.is_open() ? EISDIR : word_list.error());
    if (base.ends_with(".DIC") || base.ends_with(".dic")) {
      const std::string bare = base.substr(0, base.size() - 4);
      note(out, err, "triemill: hint: give the base name without its extension: '" + bare +
                         "' reads " + bare + ".DIC\n");
    }
    return kExitFailure;
  }
  std::optional<std::string> converted;
  if (encoding != nullptr) {
    doing = "converting the word list";
    converted.emplace();
    EncodedList how;
    how.skip_unencodable = args.options.skip_unencodable;
    if (Status st = read_encoded_list(word_list, main_name, *encoding, *converted, how)) {
      out << st->message;
      file_reason(out, err, main_name, word_list.error());  // for a read error
      report_encoded_list(out, err, main_name, *encoding, how);
      return st->exit_code;
    }
    report_encoded_list(out, err, main_name, *encoding, how);
  }
  if (const File user = open_file(user_name, OpenMode::kReadNonBlocking, fs); user.is_open()) {
    out << "ERROR: Cannot open file '" << user_name << "'.\n";
    FileInfo info;
    if (file_info(user, info) && info.kind != FileKind::kRegular) {
      note(out, err, "triemill: the user list " + user_name + " is not a regular file and was not integrated into " +
                         main_name + ": replace it by a regular file, or move it away to compile without it\n");
    } else {
      note(out, err, "triemill: the user list " + user_name + " was not integrated into " +
                         main_name + ": answer y (or give --yes) to integrate it, or move " +
                         user_name + " away to compile without it\n");
    }
    return kExitFailure;
  }
  if (can_open_for_reading(trie_name, fs)) {
    if (!ask_question(out, answers, "File '" + trie_name + "' exists. Overwrite (y/n)?\n")) {
      out << "Aborting.\n";
      return kExitFailure;
    }
  }

  doing = "compiling";
  Compilation compilation(base, args.options.large, out, err, fs);
  if (int code = compilation.create_files(); code >= 0) return code;
  return compilation.compile(std::move(word_list), converted, main_name, args.optimize,
                             args.verbosity);
}

}  // namespace

int run_compiler(const std::vector<std::string>& argv, Console& out, int input_fd) {
  Console err(-1);
  return run_compiler(parse_arguments(argv), out, err, input_fd);
}

int run_compiler(const Arguments& args, Console& out, Console& err, int input_fd) {
  return run_compiler(args, out, err, input_fd, system_files());
}

int run_compiler(const Arguments& args, Console& out, Console& err, int input_fd, FileSystem& fs) {
  if (!args.error.empty()) {
    err << "triemill: " << args.error << '\n' << kUsageLine
        << "Try 'triemill --help' for more information.\n";
    return kExitFailure;
  }
  if (args.options.help) {
    out << kHelpText;
    return kExitOk;
  }
  if (args.options.version) {
    out << kVersionText;
    return kExitOk;
  }
  if (!args.switch_lookalike.empty()) {
    note(out, err, "triemill: warning: '" + args.switch_lookalike +
                       "' does not switch compression on: compression needs a lower-case o as "
                       "the argument's second character (-o)\n");
  }
  // Without progress lines a run through a pipe is only its messages.
  if (args.options.quiet) out.set_dropping_progress(true);
  const Answers answers{input_fd, args.options.yes};
  // An encoding that cannot be used stops the run before any file is
  // touched, the user list's integration included.
  std::optional<Converter> encoding;
  if (args.options.encoding) {
    std::string error;
    encoding = Converter::open(*args.options.encoding, Converter::Direction::kFromUtf8, error);
    if (!encoding) {
      err << "triemill: " << error << " (iconv -l lists the names)\n";
      return kExitFailure;
    }
  }
  out << kBanner;
  if (!args.base) {
    out << "\nUSAGE: " << args.program << " <dictionary base name> [-o]\n";
    return kExitFailure;
  }
  const char* doing = "starting";
  try {
    return run_on_base(args, *args.base, out, err, answers, fs, doing,
                       encoding ? &*encoding : nullptr);
  } catch (const std::bad_alloc&) {
    // The passes catch their own (see Compilation::compile); this is the
    // rest of the run. The files are closed as at any other stop.
    out << "\nERROR: Not enough memory while " << doing << ".\n";
    return kExitFailure;
  }
}

}  // namespace triemill
