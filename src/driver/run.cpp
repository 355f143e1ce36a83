#include "driver/run.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/encoding.h"
#include "common/file_io.h"
#include "common/link_rule.h"
#include "common/replacement_file.h"
#include "common/status.h"
#include "common/version.h"
#include "driver/arguments.h"
#include "driver/base_lock.h"
#include "driver/compilation.h"
#include "driver/encoded_list.h"
#include "driver/error_note.h"
#include "driver/key_question.h"
#include "driver/mistake_hints.h"
#include "driver/stop_code.h"
#include "driver/usage.h"
#include "driver/user_dictionary.h"
#include "driver/user_journal.h"

namespace triemill {
namespace {

constexpr std::string_view kBanner =
    "TRIEMILL " TRIEMILL_VERSION
    " - Dictionary compiler for Quillpad\n"
    "Compiles word lists into letter-trie files for the Quillpad spell checker.\n"
    "Free software under the MIT License; it comes with no warranty.\n"
    "\n";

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
bool locked(LockResult result, int error, const std::string& subject, const std::string& lock_file,
            Console& err) {
  switch (result) {
    case LockResult::kLocked:
      return true;
    case LockResult::kBusy:
      err << "triemill: another run is working on " << subject
          << "; stopping without waiting (--no-wait)\n";
      return false;
    case LockResult::kFailed:
      err << "triemill: cannot lock '" << lock_file << "': " << std::strerror(error) << "\n";
      return false;
  }
  return false;
}

// The run on one base, from taking its lock to the end, in its steps. The
// locks are held until the run is destroyed. `doing` tells what the run
// was doing when memory ran out before the compilation (it handles its
// own). With `encoding` (--encoding) the main list is UTF-8 and is
// converted as soon as it is open.
class BaseRun {
 public:
  BaseRun(const Arguments& args, const std::string& base, Console& out, Console& err,
          const Answers& answers, FileSystem& fs, const char*& doing, Converter* encoding)
      : args_(args),
        base_(base),
        main_name_(base + ".DIC"),
        user_name_(base + ".USR"),
        trie_name_(base + ".TRI"),
        out_(out),
        err_(err),
        answers_(answers),
        fs_(fs),
        doing_(doing),
        encoding_(encoding) {}

  int run() {
    if (StopCode code = take_locks()) return *code;
    doing_ = "integrating the user list";
    if (StopCode code = recover_interrupted_run()) return *code;
    if (StopCode code = offer_user_list()) return *code;
    doing_ = "opening the files";
    if (StopCode code = open_main_list()) return *code;
    if (encoding_ != nullptr) {
      doing_ = "converting the word list";
      if (StopCode code = convert_main_list()) return *code;
    }
    if (StopCode code = check_user_list_left()) return *code;
    if (StopCode code = confirm_overwrite()) return *code;

    doing_ = "compiling";
    return compile_base(base_, std::move(word_list_), converted_, args_, out_, err_, fs_);
  }

 private:
  // The base's lock, then (once no link at the base's files is planted)
  // the main list's file itself, which another base name may share.
  StopCode take_locks() {
    doing_ = "locking the base";
    const bool wait = !args_.options.no_wait;
    const std::string subject = "'" + base_ + "'";
    const LockResult base_locked =
        base_lock_.acquire(base_, wait, waiting_line(err_, subject), fs_);
    if (!locked(base_locked, errno, subject, BaseLock::lock_name(base_), err_)) return kExitFailure;

    // Every link at the base's files is checked before any file is changed,
    // the recovery from a journal included; the files are opened through
    // checked links again where they are used.
    if (const std::optional<PlantedLink> planted =
            planted_link(main_name_, user_name_, trie_name_, fs_)) {
      out_ << planted->message;
      refused_link_reason(out_, err_, planted->link);
      return kExitFailure;
    }

    const std::string shared = "'" + main_name_ + "' under another name";
    const LockResult main_locked =
        main_list_lock_.acquire(main_name_, wait, waiting_line(err_, shared), fs_);
    if (!locked(main_locked, errno, shared, main_name_, err_)) return kExitFailure;
    return std::nullopt;
  }

  // What a run that was killed left: its journal is acted on, its
  // unfinished trie file deleted.
  StopCode recover_interrupted_run() {
    if (!recover_from_journal(JournalNames::of(base_), err_, fs_)) return kExitFailure;
    if (const std::string left = ReplacementFile::remove_leftover(trie_name_, fs_); !left.empty()) {
      note(out_, err_,
           "triemill: deleted " + left + ", the unfinished trie file of a run that was killed\n");
    }
    return std::nullopt;
  }

  // Offers the user list for integration when there is one.
  StopCode offer_user_list() {
    // Opened without waiting for a writer: a FIFO is refused, not read.
    std::optional<RefusedLink> refused;
    File user = open_through_trusted_links(user_name_, OpenMode::kReadNonBlocking, fs_, &refused);
    if (refused) {
      out_ << "ERROR: Cannot open file '" << user_name_ << "'.\n";
      refused_link_reason(out_, err_, *refused);
      return kExitFailure;
    }
    if (!user.is_open()) return std::nullopt;
    offered_ = true;
    if (encoding_ != nullptr) {
      doing_ = "converting the word lists";
      if (StopCode code = check_both_lists_convert()) return *code;
      doing_ = "integrating the user list";
    }
    // A failed integration goes on to the main list: the user list it
    // left is reported once the main list is read (check_user_list_left).
    integrated_ = integrate_user_dictionary(std::move(user), base_, out_, err_, answers_, fs_) ==
                  Integration::kDone;
    return std::nullopt;
  }

  // Both lists must convert before the one is appended to the other: a
  // user list that does not would make the main list fail from then on.
  StopCode check_both_lists_convert() {
    for (const std::string* name : {&main_name_, &user_name_}) {
      int error = 0;
      EncodedList how;
      how.skip_unencodable = args_.options.skip_unencodable;
      if (Status st = check_encoded_list(*name, *encoding_, fs_, how, error)) {
        out_ << st->message;
        file_reason(out_, err_, *name, error);
        // Words left out are named once, when the lists are compiled.
        how.skipped = {};
        conversion_failed(*name, how);
        return st->exit_code;
      }
    }
    return std::nullopt;
  }

  StopCode open_main_list() {
    std::optional<RefusedLink> refused;
    word_list_ = open_through_trusted_links(main_name_, OpenMode::kRead, fs_, &refused);
    if (refused) {
      out_ << "ERROR: Cannot open file '" << main_name_ << "'.\n";
      refused_link_reason(out_, err_, *refused);
      return kExitFailure;
    }
    if (!word_list_.is_open() || is_directory(word_list_)) {
      out_ << "ERROR: Cannot open file '" << main_name_ << "'.\n";
      const int error = word_list_.is_open() ? EISDIR : word_list_.error();
      file_reason(out_, err_, main_name_, error);
      // Other names in the directory are looked for on the real files only.
      const std::string hint = missing_list_hint(args_, error, &fs_ == &system_files());
      if (!hint.empty()) note(out_, err_, hint);
      return kExitFailure;
    }
    return std::nullopt;
  }

  // With --encoding: the open main list converted whole into converted_.
  StopCode convert_main_list() {
    converted_.emplace();
    EncodedList how;
    how.skip_unencodable = args_.options.skip_unencodable;
    if (Status st = read_encoded_list(word_list_, main_name_, *encoding_, *converted_, how)) {
      out_ << st->message;
      file_reason(out_, err_, main_name_, word_list_.error());  // for a read error
      conversion_failed(main_name_, how);
      return st->exit_code;
    }
    report_encoded_list(out_, err_, main_name_, *encoding_, how, args_);
    return std::nullopt;
  }

  // After a list that --encoding could not convert: what standard error
  // says about it (see report_encoded_list). A list that seems written in
  // the code page itself gets the command that converts it, and no word of
  // --skip-unencodable, which would not help.
  void conversion_failed(const std::string& list_name, EncodedList& how) {
    const std::string page_hint = written_in_code_page_hint(list_name, encoding_->name(), fs_);
    if (!page_hint.empty()) how.stopped_at_unencodable = false;
    report_encoded_list(out_, err_, list_name, *encoding_, how, args_);
    if (!page_hint.empty()) note(out_, err_, page_hint);
  }

  // A BASE.USR there now: a new one, which the editor wrote after the one
  // before was integrated or after the run had looked for one, is left for
  // the next run; one that was offered and not integrated stops the run.
  StopCode check_user_list_left() {
    const File user = open_file(user_name_, OpenMode::kReadNonBlocking, fs_);
    if (!user.is_open()) return std::nullopt;
    if (integrated_ || !offered_) {
      // Compiled without it: the next run offers it.
      note(out_, err_,
           integrated_ ? "triemill: a new user list " + user_name_ +
                             " appeared after the one before was integrated into " + main_name_ +
                             "; it is left for the next run\n"
                       : "triemill: a user list " + user_name_ +
                             " appeared after the run had looked for one; it is left for the next "
                             "run\n");
      return std::nullopt;
    }
    out_ << "ERROR: Cannot open file '" << user_name_ << "'.\n";
    FileInfo info;
    if (file_info(user, info) && info.kind != FileKind::kRegular) {
      note(out_, err_,
           "triemill: the user list " + user_name_ +
               " is not a regular file and was not integrated into " + main_name_ +
               ": replace it by a regular file, or move it away to compile without it\n");
    } else {
      note(out_, err_,
           "triemill: the user list " + user_name_ + " was not integrated into " + main_name_ +
               ": answer y (or give --yes) to integrate it, or move " + user_name_ +
               " away to compile without it\n");
    }
    return kExitFailure;
  }

  StopCode confirm_overwrite() {
    if (can_open_for_reading(trie_name_, fs_) &&
        !ask_question(out_, answers_, "File '" + trie_name_ + "' exists. Overwrite (y/n)?\n")) {
      out_ << "Aborting.\n";
      return kExitFailure;
    }
    return std::nullopt;
  }

  const Arguments& args_;
  const std::string base_;
  const std::string main_name_;  // BASE.DIC
  const std::string user_name_;  // BASE.USR
  const std::string trie_name_;  // BASE.TRI
  Console& out_;
  Console& err_;
  const Answers& answers_;
  FileSystem& fs_;
  const char*& doing_;
  Converter* encoding_;
  // Held to the run's end: the base's lock first, then the main list's.
  BaseLock base_lock_;
  MainListLock main_list_lock_;
  // Whether a user list was offered, and whether it was integrated: a
  // BASE.USR found after that, or one that was not there to be offered,
  // is a new one, which the editor wrote meanwhile.
  bool offered_ = false;
  bool integrated_ = false;
  File word_list_;                        // the main list, open
  std::optional<std::string> converted_;  // with --encoding: the main list converted
};

}  // namespace

int run_compiler(const Arguments& args, Console& out, Console& err, int input_fd) {
  return run_compiler(args, out, err, input_fd, system_files());
}

int run_compiler(const Arguments& args, Console& out, Console& err, int input_fd, FileSystem& fs) {
  if (args.error) {
    err << "triemill: " << *args.error << '\n'
        << kUsageLine << "Try 'triemill --help' for more information.\n";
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
    note(out, err,
         "triemill: warning: '" + args.switch_lookalike +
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
    return BaseRun(args, *args.base, out, err, answers, fs, doing, encoding ? &*encoding : nullptr)
        .run();
  } catch (const std::bad_alloc&) {
    // The compilation catches its own (see compile_base); this is the
    // rest of the run. The files are closed as at any other stop.
    out << "\nERROR: Not enough memory while " << doing << ".\n";
    return kExitFailure;
  }
}

}  // namespace triemill
