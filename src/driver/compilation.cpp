#include "driver/compilation.h"

#include <cerrno>
#include <cstdint>
#include <new>
#include <utility>

#include "common/limits.h"
#include "common/replacement_file.h"
#include "common/status.h"
#include "common/utf8_scan.h"
#include "driver/compile_passes.h"
#include "driver/error_note.h"
#include "driver/mistake_hints.h"
#include "driver/stop_code.h"
#include "format/trie_record.h"
#include "output/link_fixup.h"

namespace triemill {
namespace {

// The passes of one compilation, with the unit file and trie file they
// work on. Holds the units and records in memory; the files get their
// bytes when the run ends.
class Compilation : private PassObserver {
 public:
  Compilation(const std::string& base, Console& out, Console& err, FileSystem& fs,
              const Arguments& args)
      : trie_name_(base + ".TRI"),
        unit_name_(base + ".TR$"),
        list_name_(base + ".DIC"),
        large_(args.options.large),
        optimize_(args.optimize),
        out_(out),
        err_(err),
        fs_(fs),
        args_(args) {}

  // Creates the trie file's replacement and the unit file (steps that can
  // fail before any pass).
  StopCode create_files() {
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
      note(out_, err_,
           "triemill: cannot create a new file beside " + trie_name_ + " (" +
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
    return std::nullopt;
  }

  // Runs every pass on the main list `word_list`, then puts the trie file
  // in place; returns the exit code (see compile_base).
  int compile(File word_list, const std::optional<std::string>& converted) {
    word_list_ = std::move(word_list);
    try {
      return run_passes(converted);
    } catch (const std::bad_alloc&) {
      // Saving the units can run out of memory as well.
      try {
        return stop(*not_enough_memory());
      } catch (const std::bad_alloc&) {
        trie_.abandon();
        out_ << "ERROR: Not enough memory to save " << unit_name_ << ".\n";
        return kExitFailure;
      }
    }
  }

 private:
  int run_passes(const std::optional<std::string>& converted) {
    const WordSource words =
        converted ? WordSource::of_text(*converted) : WordSource::of_file(word_list_, &scan_);
    PassSettings settings{optimize_, args_.verbosity, max_unit_index(large_)};
    settings.share_tails = args_.options.share_tails;
    if (Status s = compile_passes(words, list_name_, settings, out_, compiled_, this)) {
      return stop_in(pass_, *s);
    }
    return finish();
  }

  void began(Pass pass) override { pass_ = pass; }

  // Once the list is read: the warning for a list in UTF-8, and the end of
  // its reading.
  Status ended(Pass pass) override {
    if (pass != Pass::kBuild) return std::nullopt;
    if (scan_.is_utf8_beyond_ascii()) {
      note(out_, err_,
           utf8_list_warning(args_, list_name_, scan_.first_line(), scan_.first_line_text(),
                             scan_.first_character()));
    }
    if (!word_list_.close()) return fail("ERROR: Cannot read " + list_name_ + ".\n");
    return std::nullopt;
  }

  // The stop at the failure `f` of `pass`, with the hint for a limit that
  // another mode lifts.
  int stop_in(Pass pass, const Failure& f) {
    const bool too_large = f.exit_code == kExitTooLarge;
    switch (pass) {
      case Pass::kBuild: {
        const int code = stop(f, list_name_, word_list_.error());
        if (too_large && !large_) note(out_, err_, node_limit_hint(args_));
        return code;
      }
      case Pass::kSerialise: {
        const int code = stop(f);
        if (too_large && !optimize_) note(out_, err_, record_limit_hint(args_));
        return code;
      }
      case Pass::kCompress:
      case Pass::kShareTails:
      case Pass::kListUnits:
      case Pass::kFixLinks:
        break;
    }
    return stop(f);
  }

  // After the passes: the trie file written, the unit file deleted, the
  // new trie file put in place.
  int finish() {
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
    if (StopCode code = put_trie_in_place()) return *code;
    out_ << "Done.\n";
    return kExitOk;
  }

  // Once the unit file is gone: the trie file written in place, or the
  // new one renamed over the old.
  StopCode put_trie_in_place() {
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
      note(out_, err_,
           "triemill: warning: " + trie_name_ +
               " is in place, but its directory could not be forced to the disk (" +
               error_text(errno) + ")\n");
    }
    return std::nullopt;
  }

  // Writes the records to the new trie file and ends its writing.
  bool write_trie() {
    const RecordList& records = compiled_.records;
    const std::uint64_t bytes = std::uint64_t{records.size()} * TrieRecord::kEncodedLength;
    return records.write_to(trie_.file()) && trie_.complete(bytes);
  }

  // Why writing the trie file failed: the failed write's reason, or that
  // of what came after it.
  int trie_error() const {
    return trie_.file().error() != 0 ? trie_.file().error() : trie_.error();
  }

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
    if (unit_file_.is_open() && !(compiled_.units.save_to(unit_file_) && unit_file_.close())) {
      out_ << "ERROR: Cannot write " << unit_name_ << ".\n";
      unit_error = unit_file_.error();
    }
    file_reason(out_, err_, cause_name, cause_error);
    if (cause_name != unit_name_) file_reason(out_, err_, unit_name_, unit_error);
    return f.exit_code;
  }

  std::string trie_name_;
  std::string unit_name_;
  std::string list_name_;  // the main list's
  bool large_;
  bool optimize_;
  Console& out_;
  Console& err_;
  FileSystem& fs_;
  const Arguments& args_;  // for the hints: the command line as typed
  ReplacementFile trie_;
  File unit_file_;
  File word_list_;            // the main list (set by compile())
  Utf8Scan scan_;             // what trie building saw of the list's bytes
  Pass pass_ = Pass::kBuild;  // the pass running, or the last one that ran
  CompiledTrie compiled_;
};

}  // namespace

int compile_base(const std::string& base, File word_list,
                 const std::optional<std::string>& converted, const Arguments& args, Console& out,
                 Console& err, FileSystem& fs) {
  Compilation compilation(base, out, err, fs, args);
  if (StopCode code = compilation.create_files()) return *code;
  return compilation.compile(std::move(word_list), converted);
}

}  // namespace triemill
