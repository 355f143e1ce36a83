// The rollback journal BASE.DI$ that makes appending the user list to the
// main list crash-safe. Before the main list is changed, the journal gets
// what the change will overwrite, and is forced to the disk; the change is
// made in place (the main list keeps its inode, links and permissions);
// the user list is deleted once the main list is on the disk, and then the
// journal. A run that finds a journal first puts the main list back from
// it while the user list is still there (the user list was not taken in),
// or only deletes it when the user list is gone (it was).
//
// A journal is, numbers as 8-byte little-endian values:
//   8 bytes  "TMJRNL1\n"
//   8 bytes  1 when the main list existed, 0 when the integration creates it
//   8 bytes  the main list's length before the change
//   8 bytes  the offset from which the change writes (its first byte 0x1A,
//            or its end)
//   the main list's bytes from that offset to its end
//   4 bytes  FNV-1a hash of every byte before it, little-endian
// A journal that is shorter or whose hash does not match was cut off while
// it was written, before the main list was touched, and is deleted.
#pragma once

#include <cstdint>
#include <string>

#include "common/console.h"
#include "common/file_io.h"

namespace triemill {

struct JournalNames {
  std::string main_list;  // BASE.DIC
  std::string user_list;  // BASE.USR
  std::string journal;    // BASE.DI$

  static JournalNames of(const std::string& base) {
    return {base + ".DIC", base + ".USR", base + ".DI$"};
  }
};

// What the main list was before a change.
struct MainListState {
  bool existed = false;
  std::uint64_t length = 0;
  std::uint64_t change_offset = 0;  // the change writes from here on
};

// Writes the journal for a change of the main list (`main`, open, when it
// exists) from `before`, and forces it and its name to the disk. False on
// any failure (a journal half-written is removed).
bool write_journal(const JournalNames& names, const File* main, const MainListState& before,
                   FileSystem& fs);

// Puts the main list back as the journal describes it (removes one that
// the change created) and forces it to the disk. False on failure.
bool roll_back_from_journal(const JournalNames& names, FileSystem& fs);

// Deletes the journal and forces the deletion to the disk.
bool remove_journal(const JournalNames& names, FileSystem& fs);

// At the start of a run: finds a journal left by a run that was killed
// and acts on it, saying so on `err` in one line. False (after a message on
// `err`) when a journal is there but cannot be acted on; the run must then
// stop without touching the lists.
bool recover_from_journal(const JournalNames& names, Console& err, FileSystem& fs);

}  // namespace triemill
