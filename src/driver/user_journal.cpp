/*
 * Saves the part of the main list that an append will overwrite, so that an interrupted append can
 * be undone or recognised as finished. The order carries the guarantee: write_journal before the
 * main list is touched, commit_journal once the new text is on the disk, then the user list
 * deleted, and remove_journal last. A later run hands what it finds to recover_from_journal, which
 * checks the journal's hashes, compares the user list with the mark in the commit record and
 * either rolls back or clears up. Failures travel as false with the reason in errno, so cleanup
 * must not disturb it.
 */
#include "driver/user_journal.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/link_rule.h"
#include "common/little_endian.h"

namespace triemill {
namespace {

// New journals carry this magic; the earlier one is still recognised when reading, so that a
// journal left in that format can be recovered.
constexpr char kMagic[8] = {'T', 'M', 'J', 'R', 'N', 'L', '2', '\n'};
constexpr char kEarlierMagic[8] = {'T', 'M', 'J', 'R', 'N', 'L', '1', '\n'};
constexpr char kCommitMagic[8] = {'T', 'M', 'C', 'O', 'M', 'I', 'T', '\n'};
// Four fields of 8 bytes: magic, existed (0 or 1), length and change offset of the main list. The
// saved bytes follow, then the 4-byte hash. With length 1000 and change offset 990 the first part
// is 32 + 10 + 4 = 46 bytes.
constexpr std::size_t kHeaderLength = 32;
constexpr std::size_t kHashLength = 4;
// Magic, length and hash of the user list at 8 bytes each, then a 4-byte hash of those 24 bytes.
constexpr std::size_t kCommitLength = 28;
constexpr std::size_t kCopyBlock = 1 << 16;

// FNV-1a in 32 or 64 bits, continued over several pieces: the journal's
// own hash (32) and the user list's (64).
template <typename Hash, Hash kPrime>
Hash fnv1a_of(Hash hash, const char* data, std::size_t size) {
  // The cast keeps a negative char from being sign-extended, which would flip the upper bits of
  // the hash as well. Journals on the disk depend on the result, so neither the order of the two
  // steps nor the constants can change without a new magic.
  for (std::size_t i = 0; i < size; ++i) {
    hash ^= static_cast<std::uint8_t>(data[i]);
    hash *= kPrime;
  }
  return hash;
}
constexpr auto fnv1a = fnv1a_of<std::uint32_t, 16777619u>;
constexpr auto fnv1a64 = fnv1a_of<std::uint64_t, 1099511628211ull>;
constexpr std::uint32_t kFnvStart = 2166136261u;
constexpr std::uint64_t kFnvStart64 = 14695981039346656037ull;

// The journal's bytes, held as the file calls take them, seen as the bytes
// that common/little_endian.h reads and writes.
std::uint8_t* bytes(char* p) { return reinterpret_cast<std::uint8_t*>(p); }
const std::uint8_t* bytes(const char* p) { return reinterpret_cast<const std::uint8_t*>(p); }

// Copies `size` bytes from `from` at `from_offset` to `to` at `to_offset`
// in blocks, folding them into `hash` when it is given.
bool copy_bytes(const File& from, std::uint64_t from_offset, const File& to,
                std::uint64_t to_offset, std::uint64_t size, std::uint32_t* hash) {
  std::vector<char> block(kCopyBlock);
  while (size > 0) {
    const std::size_t want = size < kCopyBlock ? static_cast<std::size_t>(size) : kCopyBlock;
    const long got = read_fully_at(from, block.data(), want, from_offset);
    if (got != static_cast<long>(want)) {
      // A short read sets no errno, so one is supplied; after a negative result the reason from
      // the failed read stays.
      if (got >= 0) errno = EIO;  // the file got shorter
      return false;
    }
    // Folding block by block gives the same hash as one pass over all the bytes, so a reader need
    // not use the same block size.
    if (hash != nullptr) *hash = fnv1a(*hash, block.data(), want);
    if (!write_all_at(to, block.data(), want, to_offset)) return false;
    from_offset += want;
    to_offset += want;
    size -= want;
  }
  return true;
}

// Gives `to` the `size` bytes of `from` at `from_offset`, from `to_offset`
// on, writing only the spans that differ: bytes the change never reached
// (beyond a file-size limit, say) are not written again.
bool restore_bytes(const File& from, std::uint64_t from_offset, const File& to,
                   std::uint64_t to_offset, std::uint64_t size) {
  std::vector<char> want_block(kCopyBlock);
  std::vector<char> have_block(kCopyBlock);
  while (size > 0) {
    const std::size_t want = size < kCopyBlock ? static_cast<std::size_t>(size) : kCopyBlock;
    // A journal that cannot deliver the full block ends the restore, and a read error and a short
    // read are both reported as EIO.
    if (read_fully_at(from, want_block.data(), want, from_offset) != static_cast<long>(want)) {
      errno = EIO;
      return false;
    }
    const long have = read_fully_at(to, have_block.data(), want, to_offset);
    if (have < 0) return false;
    // Finds the differing span from both ends. If only bytes 3 to 5 of a 10-byte block differ,
    // first becomes 3 and last 6, and three bytes are written; if none differ, first reaches last
    // and nothing is.
    std::size_t first = 0;
    std::size_t last = want;  // one past the last differing byte
    while (first < static_cast<std::size_t>(have) && want_block[first] == have_block[first])
      ++first;
    // The end is trimmed only when the target has the whole block. If it holds 4 of 10 bytes, all
    // equal, first stops at 4 and the missing bytes 4 to 9 are written.
    if (static_cast<std::size_t>(have) == want) {
      while (last > first && want_block[last - 1] == have_block[last - 1]) --last;
    }
    if (first < last &&
        !write_all_at(to, want_block.data() + first, last - first, to_offset + first)) {
      return false;
    }
    from_offset += want;
    to_offset += want;
    size -= want;
  }
  return true;
}

// A journal read and checked: false when it is cut off or damaged.
struct Journal {
  MainListState before;
  bool earlier_format = false;      // "TMJRNL1": no commit record
  std::uint64_t rollback_part = 0;  // the length of what stands before a commit record
  // The length of the whole file; whatever exceeds rollback_part is a commit record, whole or
  // partly written.
  std::uint64_t size = 0;
  bool committed = false;
  UserListMark user;  // with `committed`
};

// load_le32 and store_le32 handle four bytes, so the field in the file must have that width.
static_assert(kHashLength == sizeof(std::uint32_t));

// Checks the kHashLength bytes at `in` against the FNV-1a hash.
bool hash_matches(const char* in, std::uint32_t hash) { return load_le32(bytes(in)) == hash; }

void put_hash(char* out, std::uint32_t hash) { store_le32(bytes(out), hash); }

// Reads the commit record behind the first part, if a whole one is there.
void read_commit_record(const File& journal, Journal& j) {
  // Anything but an exact fit counts as not committed: behind a first part of 46 bytes the file
  // must be 74 bytes long. A record cut off at 60 is no error; it leaves `committed` false, and
  // recovery then rolls back.
  if (j.earlier_format || j.size != j.rollback_part + kCommitLength) return;
  char record[kCommitLength];
  if (read_fully_at(journal, record, kCommitLength, j.rollback_part) !=
          static_cast<long>(kCommitLength) ||
      std::memcmp(record, kCommitMagic, sizeof kCommitMagic) != 0 ||
      !hash_matches(record + kCommitLength - kHashLength,
                    fnv1a(kFnvStart, record, kCommitLength - kHashLength))) {
    return;
  }
  j.committed = true;
  j.user.length = load_le64(bytes(record + 8));
  j.user.hash = load_le64(bytes(record + 16));
}

// Accepts a journal only if its first part is complete and matches its hash. The fields of `j` are
// filled in along the way, so they mean nothing after false.
bool check_journal(const File& journal, Journal& j) {
  FileInfo info;
  if (!file_info(journal, info) || info.kind != FileKind::kRegular) return false;
  char header[kHeaderLength];
  if (info.size < kHeaderLength + kHashLength ||
      read_fully_at(journal, header, kHeaderLength, 0) != static_cast<long>(kHeaderLength)) {
    return false;
  }
  if (std::memcmp(header, kEarlierMagic, sizeof kEarlierMagic) == 0) {
    j.earlier_format = true;
  } else if (std::memcmp(header, kMagic, sizeof kMagic) != 0) {
    return false;
  }
  const std::uint64_t existed = load_le64(bytes(header + 8));
  j.before.existed = existed == 1;
  j.before.length = load_le64(bytes(header + 16));
  j.before.change_offset = load_le64(bytes(header + 24));
  j.size = info.size;
  // The order of the tests matters for unsigned values: the offset is compared first, so the
  // difference cannot wrap, and the file is already known to hold at least 36 bytes. A damaged
  // length is thus refused before it is used as a size.
  if (existed > 1 || j.before.change_offset > j.before.length ||
      j.before.length - j.before.change_offset > info.size - kHeaderLength - kHashLength) {
    return false;
  }
  j.rollback_part = kHeaderLength + (j.before.length - j.before.change_offset) + kHashLength;
  // The earlier format ends at the hash. In the current one extra bytes are allowed here and
  // judged by read_commit_record.
  if (j.earlier_format && info.size != j.rollback_part) return false;
  // The hash runs over the header and the saved bytes, in the order write_journal folds them, and
  // stops before the stored hash.
  std::uint32_t hash = fnv1a(kFnvStart, header, kHeaderLength);
  std::vector<char> block(kCopyBlock);
  for (std::uint64_t at = kHeaderLength; at < j.rollback_part - kHashLength;) {
    const std::uint64_t left = j.rollback_part - kHashLength - at;
    const std::size_t want = left < kCopyBlock ? static_cast<std::size_t>(left) : kCopyBlock;
    if (read_fully_at(journal, block.data(), want, at) != static_cast<long>(want)) return false;
    hash = fnv1a(hash, block.data(), want);
    at += want;
  }
  char stored[kHashLength];
  if (read_fully_at(journal, stored, kHashLength, j.rollback_part - kHashLength) !=
          static_cast<long>(kHashLength) ||
      !hash_matches(stored, hash)) {
    return false;
  }
  read_commit_record(journal, j);
  return true;
}

// What BASE.USR is beside a committed journal.
enum class UserListNow { kGone, kTheIntegrated, kGrown, kOther, kUnreadable };

// Tells whether the integrated text still stands at the start of the user list, by hashing just
// the first mark.length bytes. An empty mark matches any regular file, which then counts as
// integrated if empty and as grown if not.
UserListNow user_list_now(const std::string& name, const UserListMark& mark, FileSystem& fs) {
  FileInfo info;
  if (!path_info(name, info, fs)) return UserListNow::kGone;
  // The kind is known for certain only once the file is open, and a plain open for reading of a
  // FIFO waits for a writer.
  const File user = open_file(name, OpenMode::kReadNonBlocking, fs);
  // The file may vanish between the two calls, which is the same as not having been there.
  if (!user.is_open()) return errno == ENOENT ? UserListNow::kGone : UserListNow::kUnreadable;
  if (!file_info(user, info)) return UserListNow::kUnreadable;
  if (info.kind != FileKind::kRegular || info.size < mark.length) return UserListNow::kOther;
  std::uint64_t hash = kFnvStart64;
  std::vector<char> block(kCopyBlock);
  for (std::uint64_t at = 0; at < mark.length;) {
    const std::uint64_t left = mark.length - at;
    const std::size_t want = left < kCopyBlock ? static_cast<std::size_t>(left) : kCopyBlock;
    const long got = read_fully_at(user, block.data(), want, at);
    if (got < 0) return UserListNow::kUnreadable;
    if (got != static_cast<long>(want)) return UserListNow::kOther;  // shorter now
    hash = fnv1a64(hash, block.data(), want);
    at += want;
  }
  if (hash != mark.hash) return UserListNow::kOther;
  // One byte past the mark separates the two matching cases: with a mark of 100 bytes, a file of
  // 100 gives 0 and is the integrated list, a file of 120 gives 1 and has grown. The file is asked
  // again because info.size was taken before the hashing.
  char one;
  const long more = read_fully_at(user, &one, 1, mark.length);
  if (more < 0) return UserListNow::kUnreadable;
  return more == 0 ? UserListNow::kTheIntegrated : UserListNow::kGrown;
}

}  // namespace

// Hashes the raw bytes to the end of the file, including those behind a 0x1A that the append
// leaves out, as user_list_now compares raw bytes too.
bool mark_user_list(const File& user, UserListMark& mark) {
  mark = {};
  mark.hash = kFnvStart64;
  std::vector<char> block(kCopyBlock);
  for (;;) {
    // mark.length doubles as the read offset. A list of 70000 bytes takes reads of 65536 and 4464;
    // one of exactly 65536 needs a second read, which returns 0 and leaves the hash as it was.
    const long got = read_fully_at(user, block.data(), kCopyBlock, mark.length);
    if (got < 0) return false;
    mark.hash = fnv1a64(mark.hash, block.data(), static_cast<std::size_t>(got));
    mark.length += static_cast<std::uint64_t>(got);
    if (got < static_cast<long>(kCopyBlock)) return true;
  }
}

// Must return true before the first change to the main list. `main` may be null only when there is
// nothing to save, as for a main list that does not exist yet.
bool write_journal(const JournalNames& names, const File* main, const MainListState& before,
                   FileSystem& fs) {
  File journal = open_file(names.journal, OpenMode::kScratch, fs);
  if (!journal.is_open()) return false;
  char header[kHeaderLength];
  std::memcpy(header, kMagic, sizeof kMagic);
  store_le64(bytes(header + 8), before.existed ? 1 : 0);
  store_le64(bytes(header + 16), before.length);
  store_le64(bytes(header + 24), before.change_offset);
  std::uint32_t hash = fnv1a(kFnvStart, header, kHeaderLength);
  const std::uint64_t tail = before.length - before.change_offset;
  char stored[kHashLength];
  bool ok = write_all_at(journal, header, kHeaderLength, 0) &&
            (tail == 0 || (main != nullptr && copy_bytes(*main, before.change_offset, journal,
                                                         kHeaderLength, tail, &hash)));
  // Computed only now, because copy_bytes folds the saved bytes into `hash` while it copies them.
  put_hash(stored, hash);
  // Syncing the file puts its bytes on the disk, syncing the directory its name; without the
  // second a power cut could leave a changed main list with no journal to be found.
  ok = ok && write_all_at(journal, stored, kHashLength, kHeaderLength + tail) &&
       sync_file(journal) && journal.close() && sync_directory_of(names.journal, fs);
  if (!ok) {
    // Closing and removing may overwrite errno, and the caller prints the reason of the first
    // failure.
    const int why = errno;
    journal.close();
    fs.remove(names.journal);
    errno = why;
  }
  return ok;
}

// To be called once the new text is synced in the main list: from here on recovery no longer rolls
// back an unchanged user list but deletes it.
bool commit_journal(const JournalNames& names, const UserListMark& user, FileSystem& fs) {
  File journal = open_file(names.journal, OpenMode::kReadWrite, fs);
  FileInfo info;
  if (!journal.is_open() || !file_info(journal, info)) return false;
  char record[kCommitLength];
  std::memcpy(record, kCommitMagic, sizeof kCommitMagic);
  store_le64(bytes(record + 8), user.length);
  store_le64(bytes(record + 16), user.hash);
  put_hash(record + kCommitLength - kHashLength,
           fnv1a(kFnvStart, record, kCommitLength - kHashLength));
  // The record goes directly behind the first part, where read_commit_record looks for it. No
  // directory sync is needed, as the file's name is already on the disk.
  return write_all_at(journal, record, kCommitLength, info.size) && sync_file(journal) &&
         journal.close();
}

// Can be repeated after an interruption: the journal's first part is only read, and the same bytes
// are put back each time. The caller removes the journal after success.
bool roll_back_from_journal(const JournalNames& names, FileSystem& fs) {
  const File journal = open_file(names.journal, OpenMode::kRead, fs);
  Journal j;
  if (!journal.is_open()) return false;
  if (!check_journal(journal, j)) {
    errno = EIO;
    return false;
  }
  if (j.size > j.rollback_part) {
    // What stands behind the first part goes first: a run killed while it
    // puts the main list back must not find a commit record.
    File cut = open_file(names.journal, OpenMode::kReadWrite, fs);
    if (!cut.is_open() || !truncate_file(cut, j.rollback_part) || !sync_file(cut) || !cut.close()) {
      return false;
    }
  }
  // There was no main list before, so undoing means removing it; ENOENT covers a run stopped
  // before creating it or after an earlier removal.
  if (!j.before.existed) {
    return (fs.remove(names.main_list) || errno == ENOENT) &&
           sync_directory_of(names.main_list, fs);
  }
  // Written to only through links that may be followed (a journal can be
  // planted as well as a link).
  const File main = open_through_trusted_links(names.main_list, OpenMode::kReadWrite, fs);
  if (!main.is_open()) errno = main.error();
  // Saved bytes first, then the cut: with length 1000 and change offset 990, ten bytes return to
  // 990 and all that was appended beyond 1000 goes.
  return main.is_open() &&
         restore_bytes(journal, kHeaderLength, main, j.before.change_offset,
                       j.before.length - j.before.change_offset) &&
         truncate_file(main, j.before.length) && sync_file(main);
}

// The directory sync makes the removal last; a journal that reappeared after a power cut would be
// acted on by the next run.
bool remove_journal(const JournalNames& names, FileSystem& fs) {
  return fs.remove(names.journal) && sync_directory_of(names.journal, fs);
}

// True when the run may go on, including when there is no journal. False means the journal could
// not be dealt with and the reason has been printed.
bool recover_from_journal(const JournalNames& names, Console& err, FileSystem& fs) {
  FileInfo info;
  if (!path_info(names.journal, info, fs)) return true;
  // Reads errno, so it has to be called straight after the call that failed.
  auto stop = [&](const std::string& what) {
    err << "triemill: " << what << ": " << error_text(errno) << "; " << names.main_list << " and "
        << names.user_list << " are left as they are\n";
    return false;
  };
  Journal j;
  bool valid = false;
  {
    // The inner block closes the journal before it is deleted or opened again below.
    const File journal = open_file(names.journal, OpenMode::kRead, fs);
    if (!journal.is_open()) return stop("cannot read " + names.journal);
    valid = check_journal(journal, j);
  }
  if (!valid) {
    // Cut off before it was on the disk: the main list was never touched.
    if (!remove_journal(names, fs)) return stop("cannot delete " + names.journal);
    err << "triemill: deleted " << names.journal
        << ", an unfinished journal of an interrupted run (" << names.main_list
        << " had not been changed)\n";
    return true;
  }
  const auto put_back = [&](const char* why) {
    if (!roll_back_from_journal(names, fs))
      return stop("cannot put back " + names.main_list + " from " + names.journal);
    if (!remove_journal(names, fs)) return stop("cannot delete " + names.journal);
    err << "triemill: " << names.main_list << " put back from " << names.journal << why;
    return true;
  };
  // For the cases where the main list keeps the added text; the message appears only once the
  // journal is gone.
  const auto only_journal = [&](const std::string& message) {
    if (!remove_journal(names, fs)) return stop("cannot delete " + names.journal);
    err << message;
    return true;
  };
  const std::string added =
      ", left by a run that had added " + names.user_list + " to " + names.main_list;
  const std::string began =
      " as it was before an interrupted run began to add " + names.user_list + "\n";
  // Without a commit record the user list itself is the evidence: it is deleted last, so if it is
  // gone the append had finished, and if it is there the append is undone.
  if (j.earlier_format) {
    if (path_info(names.user_list, info, fs)) return put_back(began.c_str());
    return only_journal("triemill: deleted " + names.journal + added + "\n");
  }
  // The append may have stopped at any point, so the saved state is the one to return to.
  if (!j.committed) return put_back(began.c_str());
  switch (user_list_now(names.user_list, j.user, fs)) {
    case UserListNow::kGone:
      return only_journal("triemill: deleted " + names.journal + added + "\n");
    case UserListNow::kTheIntegrated:
      // The run was killed before it deleted the user list.
      if (int error = 0; !remove_file(names.user_list, fs, &error) && error != ENOENT) {
        // remove_file reports its reason through `error`, while stop reads errno.
        errno = error;
        return stop("cannot delete " + names.user_list);
      }
      // The user list's deletion must reach the disk before the journal goes; otherwise it could
      // come back with no journal beside it and be added a second time.
      if (!sync_directory_of(names.user_list, fs)) return stop("cannot delete " + names.user_list);
      if (!remove_journal(names, fs)) return stop("cannot delete " + names.journal);
      err << "triemill: deleted " << names.user_list << " and " << names.journal << added << "\n";
      return true;
    // If 100 bytes were integrated and the list now has 120, keeping the main list would add the
    // first 100 twice on the next integration, so they are taken out again.
    case UserListNow::kGrown:
      return put_back((": an interrupted run had added " + names.user_list +
                       ", which has had words added since and is offered again whole\n")
                          .c_str());
    // The main list already holds the earlier user list and the present one is a different text,
    // so both stay and only the journal goes.
    case UserListNow::kOther:
      return only_journal("triemill: deleted " + names.journal +
                          ", left by a run that had added an earlier " + names.user_list + " to " +
                          names.main_list + "; the " + names.user_list +
                          " there now is a new one\n");
    // Without knowing which list this is, neither way is chosen; the journal stays for the next
    // run.
    case UserListNow::kUnreadable:
      return stop("cannot read " + names.user_list);
  }
  return true;
}

}  // namespace triemill
