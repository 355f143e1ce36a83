#include "driver/user_dictionary.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <optional>
#include <string>

#include "common/link_rule.h"
#include "driver/error_note.h"
#include "driver/key_question.h"
#include "driver/user_journal.h"
#include "format/word_reader.h"

namespace triemill {
namespace {

// The user text is written in blocks of about this size.
constexpr std::size_t kWriteBlock = 1 << 16;

// What a compilation reads of the main list: where its text ends and
// whether its last line is open.
struct MainListText {
  std::uint64_t end_of_text = 0;  // offset of the first byte 0x1A, or the length
  bool open_last_line = false;    // text read by a compilation has a last line without line feed
};

// Reads the main list through once. False on a read error or when it is
// not a regular file (nothing else can be put back).
bool read_main_list(const File& main, MainListState& before, MainListText& text) {
  FileInfo info;
  if (!file_info(main, info) || info.kind != FileKind::kRegular) return false;
  bool in_tail = false;
  bool has_text = false;
  char last = 0;  // the last text byte other than a carriage return
  char buffer[1 << 16];
  for (;;) {
    const long n = read_some(main, buffer, sizeof buffer);
    if (n < 0) return false;
    if (n == 0) break;
    for (long i = 0; i < n && !in_tail; ++i) {
      const char c = buffer[i];
      if (c == kEndOfText) {
        in_tail = true;
        text.end_of_text = before.length + static_cast<std::uint64_t>(i);
      } else if (c != '\r') {
        has_text = true;
        last = c;
      }
    }
    before.length += static_cast<std::uint64_t>(n);
  }
  if (!in_tail) text.end_of_text = before.length;
  text.open_last_line = has_text && last != '\n';
  return true;
}

enum class AppendResult { kDone, kReadFailed, kWriteFailed };

// Writes the user list's text where the next compilation reads it, cuts
// off what stood behind the first 0x1A, and forces the bytes to the disk.
// An empty user text changes nothing.
AppendResult append_user_text(const File& user, const File& main, const MainListState& before,
                              const MainListText& text) {
  WordReader reader(user);
  std::string piece;
  std::string block;
  block.reserve(kWriteBlock + 2 * kMaxPieceLength + 2);
  std::uint64_t at = text.end_of_text;
  bool any = false;
  WordReader::Result result;
  while ((result = reader.next_piece(piece)) == WordReader::Result::kPiece) {
    if (!any && text.open_last_line) block += "\r\n";
    any = true;
    for (char c : piece) {
      if (c == '\n') block.push_back('\r');
      block.push_back(c);
    }
    if (block.size() >= kWriteBlock) {
      if (!write_all_at(main, block.data(), block.size(), at)) return AppendResult::kWriteFailed;
      at += block.size();
      block.clear();
    }
  }
  if (result == WordReader::Result::kError) return AppendResult::kReadFailed;
  if (!any) return AppendResult::kDone;
  if (!write_all_at(main, block.data(), block.size(), at)) return AppendResult::kWriteFailed;
  at += block.size();
  if (at < before.length && !truncate_file(main, at)) return AppendResult::kWriteFailed;
  return sync_file(main) ? AppendResult::kDone : AppendResult::kWriteFailed;
}

// Holds back the signals that end the process from the terminal or from a
// shutdown while the main list and the user list are out of step; one that
// arrives meanwhile takes effect when the files agree again. (SIGKILL and
// a power cut are what the journal is for.)
class HoldSignals {
 public:
  HoldSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, sig);
    held_ = ::sigprocmask(SIG_BLOCK, &set, &previous_) == 0;
  }
  ~HoldSignals() {
    if (held_) ::sigprocmask(SIG_SETMASK, &previous_, nullptr);
  }
  HoldSignals(const HoldSignals&) = delete;
  HoldSignals& operator=(const HoldSignals&) = delete;

 private:
  sigset_t previous_;
  bool held_ = false;
};

// A call that failed while the lists were out of step: the line that says
// so, and the file whose call failed, with the reason.
struct FailedCall {
  std::string message;
  std::string name;
  int error = 0;
};

// Checks that the user list is a regular file and marks it for the commit
// record, by which the next run tells whether a user list it finds is this
// one. False after saying why not.
bool mark_regular_user_list(const File& user, const JournalNames& names, UserListMark& mark,
                            Console& out, Console& err) {
  FileInfo user_info;
  if (!file_info(user, user_info) || user_info.kind != FileKind::kRegular) {
    out << "Cannot read file '" << names.user_list << "'! It is not a regular file.\n";
    return false;
  }
  if (!mark_user_list(user, mark)) {
    out << "Cannot read file '" << names.user_list << "'!\n";
    file_reason(out, err, names.user_list, user.error());
    return false;
  }
  return true;
}

// Opens the main list for the change when it exists (`main` stays closed
// when it does not) and reads it through into `before` and `text`. False
// after saying why not (`cannot_append`, then the reason).
bool survey_main_list(const JournalNames& names, const std::string& cannot_append, File& main,
                      MainListState& before, MainListText& text, Console& out, Console& err,
                      FileSystem& fs) {
  // Appended to only through links that may be followed.
  std::optional<RefusedLink> refused;
  main = open_through_trusted_links(names.main_list, OpenMode::kReadWrite, fs, &refused);
  if (refused) {
    out << cannot_append;
    refused_link_reason(out, err, *refused);
    return false;
  }
  if (main.is_open()) {
    before.existed = true;
    if (!read_main_list(main, before, text)) {
      out << cannot_append;
      file_reason(out, err, names.main_list, main.error());
      return false;
    }
  } else if (main.error() != ENOENT) {
    out << cannot_append;
    file_reason(out, err, names.main_list, main.error());
    return false;
  }
  before.change_offset = text.end_of_text;
  return true;
}

// The change under the journal: a missing main list created, the user text
// appended, the main list closed, then the commit record added.
std::optional<FailedCall> change_main_list(const File& user, File& main, const JournalNames& names,
                                           const std::string& cannot_append,
                                           const MainListState& before, const MainListText& text,
                                           const UserListMark& mark, FileSystem& fs) {
  if (!before.existed) {
    // Never through a link, not even a dangling one put there meanwhile.
    main = open_file(names.main_list, OpenMode::kCreateExclusive, fs);
    if (!main.is_open()) return FailedCall{cannot_append, names.main_list, main.error()};
    if (!sync_directory_of(names.main_list, fs)) {
      const int error = errno;
      return FailedCall{cannot_append, names.main_list, error};
    }
  }
  switch (append_user_text(user, main, before, text)) {
    case AppendResult::kDone:
      break;
    case AppendResult::kReadFailed:
      return FailedCall{"Cannot read file '" + names.user_list + "'!\n", names.user_list,
                        user.error()};
    case AppendResult::kWriteFailed:
      return FailedCall{cannot_append, names.main_list, main.error()};
  }
  if (!main.close()) return FailedCall{cannot_append, names.main_list, main.error()};
  if (!commit_journal(names, mark, fs)) {
    const int error = errno;
    return FailedCall{"Cannot write file '" + names.journal + "'!\n", names.journal, error};
  }
  return std::nullopt;
}

// After a failed change: the main list put back as the journal holds it.
void roll_back(const JournalNames& names, Console& out, FileSystem& fs) {
  if (!roll_back_from_journal(names, fs)) {
    out << "Cannot restore file '" << names.main_list << "'! The next run puts it back from '"
        << names.journal << "'.\n";
    return;
  }
  // A journal that cannot be deleted is acted on again by the next run,
  // which writes the same bytes back.
  remove_journal(names, fs);
}

}  // namespace

Integration integrate_user_dictionary(File user, const std::string& base, Console& out,
                                      Console& err, const Answers& answers, FileSystem& fs) {
  const JournalNames names = JournalNames::of(base);
  if (!ask_question(out, answers,
                    "User dictionary found.\nIntegrate it in the main dictionary (y/n)?\n")) {
    return Integration::kDeclined;
  }
  UserListMark mark;
  if (!mark_regular_user_list(user, names, mark, out, err)) return Integration::kFailed;
  const std::string cannot_append = "Cannot append to file '" + names.main_list + "'!\n";
  File main;
  MainListState before;
  MainListText text;
  if (!survey_main_list(names, cannot_append, main, before, text, out, err, fs)) {
    return Integration::kFailed;
  }

  HoldSignals hold;
  if (!write_journal(names, before.existed ? &main : nullptr, before, fs)) {
    const int error = errno;
    out << "Cannot write file '" << names.journal << "'!\n";
    file_reason(out, err, names.journal, error);
    return Integration::kFailed;
  }
  std::optional<FailedCall> failed =
      change_main_list(user, main, names, cannot_append, before, text, mark, fs);
  user.close();
  if (int error = 0; !failed && !remove_file(names.user_list, fs, &error)) {
    failed = FailedCall{"Cannot delete file '" + names.user_list + "'!\n", names.user_list, error};
  }
  if (!failed) {
    // The journal goes only once the user list's deletion is on the disk;
    // otherwise the next run deletes it (the user list is gone).
    if (sync_directory_of(names.user_list, fs)) remove_journal(names, fs);
    return Integration::kDone;
  }
  out << failed->message;
  file_reason(out, err, failed->name, failed->error);
  main.close();
  roll_back(names, out, fs);
  return Integration::kFailed;
}

}  // namespace triemill
