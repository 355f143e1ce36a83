// Which symbolic links the program follows where following one could be
// turned against the person who runs it. Whoever may write into a
// dictionary's directory may leave links there under its names: BASE.DIC
// leading to a file of the runner's that would be appended to, BASE.USR
// to a file only the runner may read that would be copied into the lists
// and the trie, BASE.TRI to a place where a file would be created or
// replaced. So, to read the lists, to append to the main list and to
// create or replace the trie file, a link is followed only when it is
// owned by the user the program acts for or by the owner of the directory
// that holds it: the rule of Linux's fs.protected_symlinks for sticky
// world-writable directories, applied here in every directory, whatever
// the system's setting. A user's own links (a main list shared from
// another folder, a trie file kept elsewhere) keep working, and so do the
// links of a directory's owner, for anyone who runs the program there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/file_io.h"

namespace triemill {

// A link that may not be followed, on the way from the name the program
// was to use.
struct RefusedLink {
  std::string path;         // the name the program was to use
  std::string link;         // the link that broke the rule (`path` itself, or one it leads to)
  std::uint32_t owner = 0;  // the link's owner
  // The directory that holds `link` could not be looked at: its errno
  // value (then `owner` is the link's owner, and who owns the directory is
  // not known).
  int error = 0;
  // The file opened was not the one the checked links lead to: a link was
  // changed while the file was opened.
  bool changed = false;
};

// Checks every symbolic link of the chain at `path` (the links at the path
// itself, one leading to the next, each target read from the directory
// that holds its link; links among the directories on the way are left to
// the system) and returns the first that may not be followed; nothing
// when all may. `end`, when given, gets the path the chain leads to (which
// may not exist); a chain longer than the system follows ends where the
// check stopped, and opening it fails.
std::optional<RefusedLink> refused_link(const std::string& path, FileSystem& fs,
                                        std::string* end = nullptr);

// What standard error says about a refused link, without the program's
// name and the line feed, for example
//   "d.USR is a symbolic link owned by uid 1001, neither you nor the owner of its directory: not
//   followed"
std::string refused_link_text(const RefusedLink& refused);

// Opens `path` as `mode` says (a mode that reads or writes an existing
// file), only through links that may be followed, and then makes sure the
// file opened is the one the checked links lead to, so that a link put in
// place of a checked one meanwhile is not followed either. Not open on
// failure: error() is kErrorUntrustedLink and `*refused` (when given) says
// which link, or error() is the open's own reason.
File open_through_trusted_links(const std::string& path, OpenMode mode, FileSystem& fs,
                                std::optional<RefusedLink>* refused = nullptr);

}  // namespace triemill
