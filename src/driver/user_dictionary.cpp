#include "driver/user_dictionary.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "driver/error_note.h"
#include "driver/key_question.h"
#include "trie/word_reader.h"

namespace triemill {
namespace {

// What the main list held before the integration: enough to put it back
// and to know where the next compilation stops reading.
struct MainListBefore {
  bool existed = false;         // false: created by the integration
  std::uint64_t length = 0;     // size in bytes
  std::uint64_t end_of_text = 0;  // offset of the first byte 0x1A, or length
  std::string tail;             // the bytes from end_of_text on
  bool open_last_line = false;  // text read by a compilation has a last line without line feed
};

// The user list's text as the main list gets it: the pieces a compilation
// would read, every line feed preceded by a carriage return. False on a
// read error.
bool read_user_text(const File& user, std::string& text) {
  WordReader reader(user);
  std::string piece;
  WordReader::Result result;
  while ((result = reader.next_piece(piece)) == WordReader::Result::kPiece) {
    for (char c : piece) {
      if (c == '\n') text.push_back('\r');
      text.push_back(c);
    }
  }
  return result == WordReader::Result::kEnd;
}

int open_retrying(const std::string& path, int flags) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Opens an existing main list for reading and writing, or creates a
// missing one (`created` tells which).
File open_main_list(const std::string& path, bool& created) {
  constexpr int kFlags = O_RDWR | O_CLOEXEC | O_NOCTTY;
  created = false;
  int fd = open_retrying(path, kFlags);
  if (fd < 0 && errno == ENOENT) {
    fd = open_retrying(path, kFlags | O_CREAT | O_EXCL);
    created = fd >= 0;
  }
  return File(fd);
}

// Reads the whole main list into `before`. False on a read error or when
// it is not a regular file (nothing else can be put back).
bool survey_main_list(const File& main, MainListBefore& before) {
  struct stat st;
  if (::fstat(main.fd(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  bool in_tail = false;
  bool has_text = false;
  char last = 0;  // the last text byte other than a carriage return
  char buffer[1 << 16];
  for (;;) {
    const long n = read_some(main, buffer, sizeof buffer);
    if (n < 0) return false;
    if (n == 0) break;
    for (long i = 0; i < n; ++i) {
      const char c = buffer[i];
      if (!in_tail && c == kEndOfText) {
        in_tail = true;
        before.end_of_text = before.length + static_cast<std::uint64_t>(i);
      }
      if (in_tail) {
        before.tail.push_back(c);
      } else if (c != '\r') {
        has_text = true;
        last = c;
      }
    }
    before.length += static_cast<std::uint64_t>(n);
  }
  if (!in_tail) before.end_of_text = before.length;
  before.open_last_line = has_text && last != '\n';
  return true;
}

bool truncate_to(const File& file, std::uint64_t length) {
  int r;
  do {
    r = ::ftruncate(file.fd(), static_cast<off_t>(length));
  } while (r != 0 && errno == EINTR);
  return r == 0;
}

bool sync(const File& file) {
  int r;
  do {
    r = ::fsync(file.fd());
  } while (r != 0 && errno == EINTR);
  return r == 0;
}

// The part of the main list that the integration has changed.
struct Change {
  std::uint64_t end = 0;  // the bytes from end_of_text up to here
  bool cut = false;       // and the tail behind them, cut off
};

// Writes all `size` bytes at `offset`, moving `end` past every byte that
// reached the file. False on any failure.
bool write_at(const File& file, const char* data, std::size_t size, std::uint64_t offset,
              std::uint64_t& end) {
  end = offset;
  while (size > 0) {
    const ssize_t n = ::pwrite(file.fd(), data, size, static_cast<off_t>(end));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
    end += static_cast<std::uint64_t>(n);
  }
  return true;
}

// Writes `text` where the next compilation reads it, cuts off what stood
// behind the first 0x1A, and forces the bytes to the disk. `change` tells
// what differs from `before`, also after a failure.
bool write_user_text(const File& main, const MainListBefore& before, const std::string& text,
                     Change& change) {
  std::string bytes = before.open_last_line ? "\r\n" : "";
  bytes += text;
  if (!write_at(main, bytes.data(), bytes.size(), before.end_of_text, change.end)) return false;
  if (change.end < before.length) {
    change.cut = true;
    if (!truncate_to(main, change.end)) return false;
  }
  return sync(main);
}

// Puts the main list back as `before` describes it: removes one that the
// integration created, otherwise restores its length and the bytes of its
// tail that `change` covers (through `main` while it is open, else reopened
// by name). False when that fails.
bool restore_main_list(File& main, const std::string& path, const MainListBefore& before,
                       const Change& change) {
  if (!before.existed) {
    main.close();
    return remove_file(path);
  }
  const std::size_t overwritten =
      change.cut ? before.tail.size()
                 : static_cast<std::size_t>(std::min<std::uint64_t>(
                       before.tail.size(), change.end - before.end_of_text));
  std::uint64_t end = 0;
  if (!main.is_open()) main = File(open_retrying(path, O_RDWR | O_CLOEXEC | O_NOCTTY));
  return main.is_open() && truncate_to(main, before.length) &&
         write_at(main, before.tail.data(), overwritten, before.end_of_text, end) && sync(main) &&
         main.close();
}

// Holds back the signals that end the process from the terminal or from a
// shutdown while the main list and the user list are out of step; one that
// arrives meanwhile takes effect when the files agree again.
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

}  // namespace

void integrate_user_dictionary(File user, const std::string& main_name,
                               const std::string& user_name, Console& out, Console& err,
                               const Answers& answers) {
  if (!ask_question(out, answers, "User dictionary found.\nIntegrate it in the main dictionary (y/n)?\n")) {
    return;
  }

  // The user list is read whole first, so that an unreadable one leaves
  // the main list untouched.
  std::string text;
  if (!read_user_text(user, text) || !user.close()) {
    out << "Cannot read file '" << user_name << "'!\n";
    file_reason(out, err, user_name, user.error());
    return;
  }

  bool created = false;
  File main_list = open_main_list(main_name, created);
  if (!main_list.is_open()) {
    const int error = errno;
    out << "Cannot append to file '" << main_name << "'!\n";
    file_reason(out, err, main_name, error);
    return;
  }
  MainListBefore before;
  before.existed = !created;

  HoldSignals hold;
  std::string failure;
  std::string failed_name;  // the file whose call failed, with the reason
  int error = 0;
  bool changed = false;  // the main list's bytes may differ from `before`
  Change change;
  if (!survey_main_list(main_list, before)) {
    failure = "Cannot append to file '" + main_name + "'!\n";
    failed_name = main_name;
    error = main_list.error();
  } else {
    // An empty user list leaves an existing main list as it was.
    changed = !text.empty();
    if ((changed && !write_user_text(main_list, before, text, change)) ||
        (created && !sync(main_list)) || !main_list.close()) {
      error = errno;
      failure = "Cannot append to file '" + main_name + "'!\n";
      failed_name = main_name;
    } else if (!remove_file(user_name, &error)) {
      failure = "Cannot delete file '" + user_name + "'!\n";
      failed_name = user_name;
    } else {
      return;
    }
  }
  out << failure;
  file_reason(out, err, failed_name, error);
  if ((created || changed) && !restore_main_list(main_list, main_name, before, change)) {
    out << "Cannot restore file '" << main_name << "'! It may now hold part of '" << user_name
        << "'.\n";
  }
}

}  // namespace triemill
