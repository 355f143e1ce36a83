// The rollback journal BASE.DI$ that makes appending the user list to the
// main list crash-safe. Before the main list is changed, the journal gets
// what the change will overwrite, and is forced to the disk; the change is
// made in place (the main list keeps its inode, links and permissions) and
// forced to the disk; then a commit record, which names the user list by
// its length and a hash of its bytes, is added to the journal and forced to
// the disk; then the user list is deleted, and then the journal.
//
// A run that finds a journal acts on it first. Without a commit record the
// append did not finish: the main list is put back from the journal (one
// that the change created is removed), and the user list, which is still
// there, is offered again. With one, the user words are in the main list,
// and what happens depends on what BASE.USR is now:
//   - gone: only the journal is deleted;
//   - the very bytes the commit record names (the deletion did not happen):
//     it is deleted, then the journal;
//   - those bytes and more behind them (words were added to it before it
//     was deleted): the commit record is dropped, and the main list is put
//     back from the journal, so that the whole user list is offered again;
//   - anything else (a new user list, written after the deletion): it is
//     kept and offered as any user list, and the journal is deleted.
// The commit record is dropped (the journal cut back to what stands before
// it, forced to the disk) before a committed change is put back, so that a
// run killed while it puts it back leaves a journal without one.
//
// A journal is, numbers as 8-byte little-endian values:
//   8 bytes  "TMJRNL2\n"
//   8 bytes  1 when the main list existed, 0 when the integration creates it
//   8 bytes  the main list's length before the change
//   8 bytes  the offset from which the change writes (its first byte 0x1A,
//            or its end)
//   the main list's bytes from that offset to its end
//   4 bytes  FNV-1a hash (32 bits) of every byte before it, little-endian
// followed, once the change is on the disk, by the commit record:
//   8 bytes  "TMCOMIT\n"
//   8 bytes  the user list's length in bytes
//   8 bytes  FNV-1a hash (64 bits) of the user list's bytes
//   4 bytes  FNV-1a hash (32 bits) of the record's 24 bytes before it
// A journal that is shorter than its first part or whose hash does not
// match was cut off while it was written, before the main list was
// touched, and is deleted. Anything behind the first part other than a
// whole commit record with its hash (a record cut off by a power cut) is
// no commit record: the user list was not deleted yet.
//
// Journals of the earlier format ("TMJRNL1\n", the same first part and no
// commit record) are acted on as that format was: the main list is put
// back while the user list is there, and only the journal is deleted once
// it is gone.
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

// The user list as a commit record names it.
struct UserListMark {
  std::uint64_t length = 0;
  std::uint64_t hash = 0;  // FNV-1a, 64 bits, of all its bytes
};

// Reads the open user list through from its start (not moving its
// position) and marks it. False on a read error.
bool mark_user_list(const File& user, UserListMark& mark);

// Writes the journal for a change of the main list (`main`, open, when it
// exists) from `before`, and forces it and its name to the disk. False on
// any failure (a journal half-written is removed).
bool write_journal(const JournalNames& names, const File* main, const MainListState& before,
                   FileSystem& fs);

// Adds the commit record for the user list `user` to the journal once the
// changed main list is on the disk, and forces it to the disk. False on
// failure (a record cut off is no commit record).
bool commit_journal(const JournalNames& names, const UserListMark& user, FileSystem& fs);

// Puts the main list back as the journal describes it (removes one that
// the change created) and forces it to the disk; a commit record is
// dropped first. False on failure.
bool roll_back_from_journal(const JournalNames& names, FileSystem& fs);

// Deletes the journal and forces the deletion to the disk.
bool remove_journal(const JournalNames& names, FileSystem& fs);

// At the start of a run: finds a journal left by a run that was killed
// and acts on it, saying so on `err` in one line. False (after a message on
// `err`) when a journal is there but cannot be acted on; the run must then
// stop without touching the lists.
bool recover_from_journal(const JournalNames& names, Console& err, FileSystem& fs);

}  // namespace triemill
