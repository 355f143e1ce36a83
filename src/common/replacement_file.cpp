#include "common/replacement_file.h"

#include <cerrno>

#include "common/signal_cleanup.h"

namespace triemill {

ReplacementFile::~ReplacementFile() { abandon(); }

std::string ReplacementFile::remove_leftover(const std::string& path, FileSystem& fs) {
  std::string target;
  if (triemill::refused_link(path, fs, &target)) return "";
  const std::string name = temporary_name(target);
  FileInfo info;
  // Only what the program itself would have made there: a regular file.
  if (!path_info(name, info, fs) || info.kind != FileKind::kRegular) return "";
  return remove_file(name, fs) ? name : "";
}

bool ReplacementFile::fail(const std::string& name, int error) {
  error_ = error;
  failed_name_ = name;
  file_ = File();
  return false;
}

bool ReplacementFile::open(const std::string& path, FileSystem& fs) {
  fs_ = &fs;
  // From here on the path the checked links lead to is used, never the
  // links again: one put in place of a checked link meanwhile is not
  // followed.
  refused_ = triemill::refused_link(path, fs, &target_);
  if (refused_) return fail(path, kErrorUntrustedLink);

  FileInfo old;
  const bool exists = path_info(target_, old, fs);
  if (exists && old.kind != FileKind::kRegular) {
    // A device or a FIFO is not replaced by a file: it gets the bytes as
    // any program's output would.
    in_place_ = true;
    file_ = open_file(target_, OpenMode::kCreateTruncate, fs);
    return file_.is_open() || fail(path, file_.error());
  }
  File existing;
  if (exists) {
    // A file that may not be written is not replaced either.
    existing = open_file(target_, OpenMode::kReadWrite, fs);
    if (!existing.is_open()) return fail(path, existing.error());
  }

  temporary_ = temporary_name(target_);
  const bool watched = &fs == &system_files() && remove_on_signal(temporary_);
  file_ = open_file(temporary_, OpenMode::kCreateExclusive, fs);
  if (file_.is_open() && exists && !fs.copy_access(file_.handle(), old)) {
    const int error = errno;
    file_ = File();
    (void)remove_file(temporary_, fs);
    errno = error;
    file_ = File::failed(error);
  }
  if (file_.is_open()) return true;
  const int error = file_.error();
  if (watched) forget_remove_on_signal();
  temporary_.clear();
  if (!exists) return fail(path, error);
  // The directory takes no new file, but the file itself may be written.
  in_place_ = true;
  in_place_reason_ = error;
  file_ = std::move(existing);
  return true;
}

bool ReplacementFile::complete(std::uint64_t size) {
  if (!file_.is_open()) return fail(target_, EBADF);
  if (in_place_) {
    FileInfo info;
    const bool regular = file_info(file_, info) && info.kind == FileKind::kRegular;
    if ((regular && !truncate_file(file_, size)) || !file_.close())
      return fail(target_, file_.error());
    return true;
  }
  if (!sync_file(file_) || !file_.close()) return fail(target_, file_.error());
  return true;
}

bool ReplacementFile::put_in_place() {
  if (in_place_) return true;
  if (!fs_->rename(temporary_, target_)) {
    const int error = errno;
    abandon();
    return fail(target_, error);
  }
  forget_remove_on_signal();
  temporary_.clear();
  rename_synced_ = sync_directory_of(target_, *fs_);
  return true;
}

void ReplacementFile::abandon() {
  if (temporary_.empty()) return;
  file_.close();
  (void)remove_file(temporary_, *fs_);
  forget_remove_on_signal();
  temporary_.clear();
}

}  // namespace triemill
