#include "driver/run.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/encoding.h"
#include "common/file_io.h"
#include "common/limits.h"
#include "common/link_rule.h"
#include "common/replacement_file.h"
#include "common/status.h"
#include "common/utf8_scan.h"
#include "common/version.h"
#include "compress/compression.h"
#include "driver/arguments.h"
#include "driver/base_lock.h"
#include "driver/encoded_list.h"
#include "driver/error_note.h"
#include "driver/key_question.h"
#include "driver/mistake_hints.h"
#include "driver/usage.h"
#include "driver/user_dictionary.h"
#include "driver/user_journal.h"
#include "output/link_fixup.h"
#include "output/record_list.h"
#include "output/serialiser.h"
#include "format/trie_record.h"
#include "trie/trie_builder.h"
#include "trie/unit_listing.h"
#include "trie/unit_store.h"
#include "format/word_reader.h"

namespace triemill {
namespace {

constexpr std::string_view kBanner =
    "TRIEMILL " TRIEMILL_VERSION " - Dictionary compiler for Quillpad\n"
    "Compiles word lists into letter-trie files for the Quillpad spell checker.\n"
    "Free software under the MIT License; it comes with no warranty.\n"
    "\n";

// The passes of one compilation, with the unit file and trie file they
// work on. Holds the units and records in memory; the files get their
// bytes when the run ends.
//
// The trie file is replaced only by a finished one (see
// common/replacement_file.h): at every stop the old BASE.TRI stays as it
// was, or absent when there was none, and the unit file gets what the
// passes had made of it.
class Compilation {
 public:
  Compilation(const std::string& base, Console& out, Console& err, FileSystem& fs,
              const Arguments& args)
      : trie_name_(base + ".TRI"), unit_name_(base + ".TR$"), large_(args.options.large),
        out_(out), err_(err), fs_(fs), args_(args) {}

  // Creates the trie file's replacement and the unit file (steps that can
  // fail before any pass). Returns the exit code on failure, -1 on success.
  int create_files() {
    if (!trie_.open(trie_name_, fs_)) {
      const int code = report({kExitFailure, "ERROR: Cannot create " + trie_name_ + ".\n"});
      if (trie_.refused_link()) {
        refused_link_reason(out_, err_, *trie_.refused_link());
      } else {
        file_reason(out_, err_, trie_.failed_name(), trie_.error());
      }
      return code;
    }
    if (trie_.in_place_reason() != 0) {
      note(out_, err_, "triemill: cannot create a new file beside " + trie_name_ + " (" +
                           error_text(trie_.in_place_reason()) +
                           "): it is written in place once the trie is complete\n");
    }
    // The unit file is scratch that gets truncated and deleted: never
    // through a symbolic link.
    unit_file_ = create_read_write(unit_name_, true, fs_);
    if (!unit_file_.is_open()) {
      const int code = report({kExitFailure, "ERROR: Cannot create " + unit_name_ + ".\n"});
      file_reason(out_, err_, unit_name_, unit_file_.error());
      trie_.abandon();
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
        trie_.abandon();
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
      Utf8Scan scan;
      if (!converted) reader.watch(&scan);
      if (Status s = build_trie(reader, list_name, store_, verbosity, out_, max_unit_index(large_))) {
        const int code = stop(*s, list_name, word_list.error());
        if (s->exit_code == kExitTooLarge && !large_) note(out_, err_, node_limit_hint(args_));
        return code;
      }
      if (scan.is_utf8_beyond_ascii()) {
        note(out_, err_, utf8_list_warning(args_, list_name, scan.first_line(), scan.first_line_text(),
                                           scan.first_character()));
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
    if (Status s = serialise_trie(store_, records_, out_)) {
      const int code = stop(*s);
      if (s->exit_code == kExitTooLarge && !optimize) note(out_, err_, record_limit_hint(args_));
      return code;
    }
    out_ << ' ' << static_cast<long>(records_.size()) << " units left after compression and sort.\n";

    out_ << "Updating links...\n";
    if (Status s = fix_links(store_, records_, out_)) return stop(*s);
    // The new trie file is written whole before the unit file goes, so
    // that a failure leaves the units; one written in place gets its bytes
    // only when nothing else can fail before the end.
    if (!trie_.in_place() && !write_trie()) {
      return stop(write_error(trie_name_), trie_name_, trie_error());
    }
    // The blanks clear the last progress line: without progress lines
    // there is none.
    if (out_.shows_progress()) out_ << kClearFixupProgress;

    if (!unit_file_.close()) return stop(write_error(unit_name_));
    if (int error = 0; !remove_file(unit_name_, fs_, &error)) {
      trie_.abandon();
      const int code = report({kExitFailure, "ERROR: Cannot delete file '" + unit_name_ + "'!\n"});
      file_reason(out_, err_, unit_name_, error);
      return code;
    }
    if (trie_.in_place() && !write_trie()) {
      const int code = report(write_error(trie_name_));
      file_reason(out_, err_, trie_name_, trie_error());
      return code;
    }
    if (!trie_.put_in_place()) {
      const int code = report(write_error(trie_name_));
      file_reason(out_, err_, trie_.failed_name(), trie_.error());
      return code;
    }
    if (!trie_.rename_synced()) {
      note(out_, err_, "triemill: warning: " + trie_name_ +
                           " is in place, but its directory could not be forced to the disk (" +
                           error_text(errno) + ")\n");
    }
    out_ << "Done.\n";
    return kExitOk;
  }

  // Writes the records to the new trie file and ends its writing.
  bool write_trie() {
    const std::uint64_t bytes = std::uint64_t{records_.size()} * TrieRecord::kEncodedLength;
    return records_.write_to(trie_.file()) && trie_.complete(bytes);
  }

  // Why writing the trie file failed: the failed write's reason, or that
  // of what came after it.
  int trie_error() const { return trie_.file().error() != 0 ? trie_.file().error() : trie_.error(); }

  static Failure write_error(const std::string& name) {
    return {kExitFailure, "\nERROR: Cannot write " + name + ".\n"};
  }

  int report(const Failure& f) {
    out_ << f.message;
    return f.exit_code;
  }

  // A stop inside the passes: the new trie file is given up (the old one
  // stays as it was) and the unit file keeps the bytes the passes have
  // given it so far. The reasons of failed file calls follow the
  // messages, in their order: the cause (`cause_error` on `cause_name`),
  // then that of the unit file's save.
  int stop(const Failure& f, const std::string& cause_name = "", int cause_error = 0) {
    out_ << f.message;
    trie_.abandon();
    int unit_error = unit_file_.error();
    if (unit_file_.is_open() && !(store_.save_to(unit_file_) && unit_file_.close())) {
      out_ << "ERROR: Cannot write " << unit_name_ << ".\n";
      unit_error = unit_file_.error();
    }
    file_reason(out_, err_, cause_name, cause_error);
    if (cause_name != unit_name_) file_reason(out_, err_, unit_name_, unit_error);
    return f.exit_code;
  }

  std::string trie_name_;
  std::string unit_name_;
  bool large_;
  Console& out_;
  Console& err_;
  FileSystem& fs_;
  const Arguments& args_;  // for the hints: the command line as typed
  ReplacementFile trie_;
  File unit_file_;
  UnitStore store_;
  RecordList records_;
};

// The first link at the base's files that may not be followed (see
// common/link_rule.h), with the line that stops the run at it: the line
// of the step that would have followed it. The lists are read into the
// trie file, which lies where they lie, so a link at the main list is held
// to the rule too: a file only the runner may read is not copied into a
// trie file others may read.
struct PlantedLink {
  RefusedLink link;
  std::string message;
};

std::optional<PlantedLink> planted_link(const std::string& main_name, const std::string& user_name,
                                        const std::string& trie_name, FileSystem& fs) {
  const std::pair<std::string, std::string> steps[] = {
      {main_name, "ERROR: Cannot open file '" + main_name + "'.\n"},
      {user_name, "ERROR: Cannot open file '" + user_name + "'.\n"},
      {trie_name, "ERROR: Cannot create " + trie_name + ".\n"},
  };
  for (const auto& [name, message] : steps) {
    if (std::optional<RefusedLink> refused = refused_link(name, fs)) {
      return PlantedLink{std::move(*refused), message};
    }
  }
  return std::nullopt;
}

// After a list that --encoding could not convert: what standard error
// says about it (see report_encoded_list). A list that seems written in
// the code page itself gets the command that converts it, and no word of
// --skip-unencodable, which would not help.
void conversion_failed(Console& out, Console& err, const std::string& list_name, const Converter& encoding,
                       EncodedList& how, const Arguments& args, FileSystem& fs) {
  const std::string page_hint = written_in_code_page_hint(list_name, encoding.name(), fs);
  if (!page_hint.empty()) how.stopped_at_unencodable = false;
  report_encoded_list(out, err, list_name, encoding, how, args);
  if (!page_hint.empty()) note(out, err, page_hint);
}

// What a run says on standard error before it waits for the lock that
// another run on `subject` holds.
std::function<void()> waiting_line(Console& err, const std::string& subject) {
  return [&err, subject] {
    err << "triemill: waiting for another run on " << subject << " to finish\n";
    err.flush();
  };
}

// Whether a lock on `subject` (through the file `lock_file`) was taken; when
// not, standard error says why (`error`: the errno value of a failure).
bool locked(BaseLock::Result result, int error, const std::string& subject, const std::string& lock_file,
            Console& err) {
  switch (result) {
    case BaseLock::Result::kLocked:
      return true;
    case BaseLock::Result::kBusy:
      err << "triemill: another run is working on " << subject
          << "; stopping without waiting (--no-wait)\n";
      return false;
    case BaseLock::Result::kFailed:
      err << "triemill: cannot lock '" << lock_file << "': " << std::strerror(error) << "\n";
      return false;
  }
  return false;
}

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
  const std::string subject = "'" + base + "'";
  const BaseLock::Result base_locked = lock.acquire(base, !args.options.no_wait, waiting_line(err, subject), fs);
  if (!locked(base_locked, errno, subject, BaseLock::lock_name(base), err)) return kExitFailure;

  // Every link at the base's files is checked before any file is changed,
  // the recovery from a journal included; the files are opened through
  // checked links again where they are used.
  if (const std::optional<PlantedLink> planted = planted_link(main_name, user_name, trie_name, fs)) {
    out << planted->message;
    refused_link_reason(out, err, planted->link);
    return kExitFailure;
  }

  // Then the main list's file itself, which another base name may share.
  MainListLock main_lock;
  const std::string shared = "'" + main_name + "' under another name";
  const BaseLock::Result main_locked =
      main_lock.acquire(main_name, !args.options.no_wait, waiting_line(err, shared), fs);
  if (!locked(main_locked, errno, shared, main_name, err)) return kExitFailure;

  doing = "integrating the user list";
  if (!recover_from_journal(JournalNames::of(base), err, fs)) return kExitFailure;
  if (const std::string left = ReplacementFile::remove_leftover(trie_name, fs); !left.empty()) {
    note(out, err, "triemill: deleted " + left + ", the unfinished trie file of a run that was killed\n");
  }
  // Whether a user list was offered, and whether it was integrated: a
  // BASE.USR found after that, or one that was not there to be offered,
  // is a new one, which the editor wrote meanwhile.
  bool offered = false;
  bool integrated = false;
  // Opened without waiting for a writer: a FIFO is refused, not read.
  std::optional<RefusedLink> refused;
  if (File user = open_through_trusted_links(user_name, OpenMode::kReadNonBlocking, fs, &refused);
      refused) {
    out << "ERROR: Cannot open file '" << user_name << "'.\n";
    refused_link_reason(out, err, *refused);
    return kExitFailure;
  } else if (user.is_open()) {
    offered = true;
    // Both lists must convert before the one is appended to the other: a
    // user list that does not would make the main list fail from then on.
    if (encoding != nullptr) {
      doing = "converting the word lists";
      for (const std::string* name : {&main_name, &user_name}) {
        int error = 0;
        EncodedList how;
        how.skip_unencodable = args.options.skip_unencodable;
        if (Status st = check_encoded_list(*name, *encoding, fs, how, error)) {
          out << st->message;
          file_reason(out, err, *name, error);
          // Words left out are named once, when the lists are compiled.
          how.skipped = {};
          conversion_failed(out, err, *name, *encoding, how, args, fs);
          return st->exit_code;
        }
      }
      doing = "integrating the user list";
    }
    integrated = integrate_user_dictionary(std::move(user), base, out, err, answers, fs);
  }

  doing = "opening the files";
  File word_list = open_through_trusted_links(main_name, OpenMode::kRead, fs, &refused);
  if (refused) {
    out << "ERROR: Cannot open file '" << main_name << "'.\n";
    refused_link_reason(out, err, *refused);
    return kExitFailure;
  }
  if (!word_list.is_open() || is_directory(word_list)) {
    out << "ERROR: Cannot open file '" << main_name << "'.\n";
    const int error = word_list.is_open() ? EISDIR : word_list.error();
    file_reason(out, err, main_name, error);
    // Other names in the directory are looked for on the real files only.
    const std::string hint = missing_list_hint(args, error, &fs == &system_files());
    if (!hint.empty()) note(out, err, hint);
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
      conversion_failed(out, err, main_name, *encoding, how, args, fs);
      return st->exit_code;
    }
    report_encoded_list(out, err, main_name, *encoding, how, args);
  }
  if (const File user = open_file(user_name, OpenMode::kReadNonBlocking, fs);
      user.is_open() && (integrated || !offered)) {
    // Compiled without it: the next run offers it.
    note(out, err,
         integrated ? "triemill: a new user list " + user_name + " appeared after the one before was integrated into " +
                          main_name + "; it is left for the next run\n"
                    : "triemill: a user list " + user_name +
                          " appeared after the run had looked for one; it is left for the next run\n");
  } else if (user.is_open()) {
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
  Compilation compilation(base, out, err, fs, args);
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
  if (const std::string warning = late_options_warning(args); !warning.empty()) {
    note(out, err, warning);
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
