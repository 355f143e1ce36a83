// A file that is replaced only by a finished one. The new bytes go to a
// temporary file beside it (its name with '$' after it), which is forced to
// the disk and renamed over it when it is complete: a reader, a crash, a
// full disk or a stop on the way finds the old file as it was, or no file
// when there was none. The new file gets the old one's permission bits
// (and owner and group where the system allows it).
//
// A symbolic link at the path is followed, when common/link_rule.h lets
// it be: the file it leads to is replaced and the link stays. A path that
// names something other than a regular file (a device, a FIFO) is written
// in place, as is a regular file whose directory takes no new file (the
// caller then writes only once all the bytes are ready, so that a stop
// before changes nothing).
#pragma once

#include <optional>
#include <string>

#include "common/file_io.h"
#include "common/link_rule.h"

namespace triemill {

class ReplacementFile {
 public:
  ReplacementFile() = default;
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // The name of the temporary file that replaces `target` (a path with no
  // symbolic link left at it).
  static std::string temporary_name(const std::string& target) { return target + "$"; }

  // Deletes a temporary file for `path` that a killed run left behind.
  // Returns its name when there was one, "" otherwise (also when a link at
  // `path` may not be followed).
  static std::string remove_leftover(const std::string& path, FileSystem& fs);

  // Prepares to replace `path`: checks that an existing file there can be
  // written and creates the temporary file. False on failure, with the
  // reason in error() and the file it concerns in failed_name(). A link at
  // `path` that may not be followed fails it with kErrorUntrustedLink,
  // before anything is created, and refused_link() says which.
  bool open(const std::string& path, FileSystem& fs);
  const std::optional<RefusedLink>& refused_link() const { return refused_; }

  // The file to write the new bytes to, from offset 0.
  const File& file() const { return file_; }
  bool in_place() const { return in_place_; }
  // The temporary file's name; "" when the file is written in place.
  const std::string& temporary() const { return temporary_; }
  // Why open() chose to write in place when it could not create the
  // temporary file (an errno value); 0 otherwise.
  int in_place_reason() const { return in_place_reason_; }

  // Ends the writing: `size` is how many bytes were written. The temporary
  // file is forced to the disk and closed; a regular file written in place
  // is cut to `size` and closed. False on failure, with the reason in
  // error(); abandon() then deletes the temporary file.
  bool complete(std::uint64_t size);

  // After complete(): renames the temporary file over the target and
  // forces the rename to the disk (nothing for a file written in place).
  // False when the rename fails: the temporary file is deleted and the old
  // file stays.
  bool put_in_place();

  // Gives up: the temporary file is closed and deleted; the old file stays
  // as it was. Nothing for a file written in place, which has had no
  // bytes yet.
  void abandon();

  int error() const { return error_; }
  const std::string& failed_name() const { return failed_name_; }
  // After put_in_place(): false when the rename could not be forced to the disk
  // (it is made, but a power cut could still undo it).
  bool rename_synced() const { return rename_synced_; }

 private:
  bool fail(const std::string& name, int error);

  FileSystem* fs_ = nullptr;
  File file_;
  std::string target_;
  std::string temporary_;
  bool in_place_ = false;
  int in_place_reason_ = 0;
  int error_ = 0;
  std::string failed_name_;
  std::optional<RefusedLink> refused_;
  bool rename_synced_ = true;
};

}  // namespace triemill
