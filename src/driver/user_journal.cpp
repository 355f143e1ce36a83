#include "driver/user_journal.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "common/link_rule.h"

namespace triemill {
namespace {

constexpr char kMagic[8] = {'T', 'M', 'J', 'R', 'N', 'L', '1', '\n'};
constexpr std::size_t kHeaderLength = 32;
constexpr std::size_t kHashLength = 4;
constexpr std::size_t kCopyBlock = 1 << 16;

// FNV-1a, 32 bits, continued over several pieces.
std::uint32_t fnv1a(std::uint32_t hash, const char* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    hash ^= static_cast<std::uint8_t>(data[i]);
    hash *= 16777619u;
  }
  return hash;
}
constexpr std::uint32_t kFnvStart = 2166136261u;

void put_u64(char* out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::uint64_t get_u64(const char* in) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(in[i]);
  return v;
}

// Copies `size` bytes from `from` at `from_offset` to `to` at `to_offset`
// in blocks, folding them into `hash` when it is given.
bool copy_bytes(const File& from, std::uint64_t from_offset, const File& to,
                std::uint64_t to_offset, std::uint64_t size, std::uint32_t* hash) {
  std::vector<char> block(kCopyBlock);
  while (size > 0) {
    const std::size_t want = size < kCopyBlock ? static_cast<std::size_t>(size) : kCopyBlock;
    const long got = read_fully_at(from, block.data(), want, from_offset);
    if (got != static_cast<long>(want)) {
      if (got >= 0) errno = EIO;  // the file got shorter
      return false;
    }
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
    if (read_fully_at(from, want_block.data(), want, from_offset) != static_cast<long>(want)) {
      errno = EIO;
      return false;
    }
    const long have = read_fully_at(to, have_block.data(), want, to_offset);
    if (have < 0) return false;
    std::size_t first = 0;
    std::size_t last = want;  // one past the last differing byte
    while (first < static_cast<std::size_t>(have) && want_block[first] == have_block[first]) ++first;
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
  std::uint64_t size = 0;
};

bool check_journal(const File& journal, Journal& j) {
  FileInfo info;
  if (!file_info(journal, info) || info.kind != FileKind::kRegular) return false;
  char header[kHeaderLength];
  if (info.size < kHeaderLength + kHashLength ||
      read_fully_at(journal, header, kHeaderLength, 0) != static_cast<long>(kHeaderLength) ||
      std::memcmp(header, kMagic, sizeof kMagic) != 0) {
    return false;
  }
  const std::uint64_t existed = get_u64(header + 8);
  j.before.existed = existed == 1;
  j.before.length = get_u64(header + 16);
  j.before.change_offset = get_u64(header + 24);
  j.size = info.size;
  if (existed > 1 || j.before.change_offset > j.before.length ||
      info.size - kHeaderLength - kHashLength != j.before.length - j.before.change_offset) {
    return false;
  }
  std::uint32_t hash = fnv1a(kFnvStart, header, kHeaderLength);
  std::vector<char> block(kCopyBlock);
  for (std::uint64_t at = kHeaderLength; at < info.size - kHashLength;) {
    const std::uint64_t left = info.size - kHashLength - at;
    const std::size_t want = left < kCopyBlock ? static_cast<std::size_t>(left) : kCopyBlock;
    if (read_fully_at(journal, block.data(), want, at) != static_cast<long>(want)) return false;
    hash = fnv1a(hash, block.data(), want);
    at += want;
  }
  char stored[kHashLength];
  if (read_fully_at(journal, stored, kHashLength, info.size - kHashLength) !=
      static_cast<long>(kHashLength)) {
    return false;
  }
  for (std::size_t i = 0; i < kHashLength; ++i) {
    if (static_cast<std::uint8_t>(stored[i]) != ((hash >> (8 * i)) & 0xFF)) return false;
  }
  return true;
}

}  // namespace

bool write_journal(const JournalNames& names, const File* main, const MainListState& before,
                   FileSystem& fs) {
  File journal = open_file(names.journal, OpenMode::kScratch, fs);
  if (!journal.is_open()) return false;
  char header[kHeaderLength];
  std::memcpy(header, kMagic, sizeof kMagic);
  put_u64(header + 8, before.existed ? 1 : 0);
  put_u64(header + 16, before.length);
  put_u64(header + 24, before.change_offset);
  std::uint32_t hash = fnv1a(kFnvStart, header, kHeaderLength);
  const std::uint64_t tail = before.length - before.change_offset;
  char stored[kHashLength];
  bool ok = write_all_at(journal, header, kHeaderLength, 0) &&
            (tail == 0 || (main != nullptr &&
                           copy_bytes(*main, before.change_offset, journal, kHeaderLength, tail, &hash)));
  for (std::size_t i = 0; i < kHashLength; ++i) stored[i] = static_cast<char>((hash >> (8 * i)) & 0xFF);
  ok = ok && write_all_at(journal, stored, kHashLength, kHeaderLength + tail) && sync_file(journal) &&
       journal.close() && sync_directory_of(names.journal, fs);
  if (!ok) {
    const int why = errno;
    journal.close();
    fs.remove(names.journal);
    errno = why;
  }
  return ok;
}

bool roll_back_from_journal(const JournalNames& names, FileSystem& fs) {
  const File journal = open_file(names.journal, OpenMode::kRead, fs);
  Journal j;
  if (!journal.is_open()) return false;
  if (!check_journal(journal, j)) {
    errno = EIO;
    return false;
  }
  if (!j.before.existed) {
    return (fs.remove(names.main_list) || errno == ENOENT) && sync_directory_of(names.main_list, fs);
  }
  // Written to only through links that may be followed (a journal can be
  // planted as well as a link).
  const File main = open_through_trusted_links(names.main_list, OpenMode::kReadWrite, fs);
  if (!main.is_open()) errno = main.error();
  return main.is_open() &&
         restore_bytes(journal, kHeaderLength, main, j.before.change_offset,
                       j.before.length - j.before.change_offset) &&
         truncate_file(main, j.before.length) && sync_file(main);
}

bool remove_journal(const JournalNames& names, FileSystem& fs) {
  return fs.remove(names.journal) && sync_directory_of(names.journal, fs);
}

bool recover_from_journal(const JournalNames& names, Console& err, FileSystem& fs) {
  FileInfo info;
  if (!path_info(names.journal, info, fs)) return true;
  auto stop = [&](const std::string& what) {
    err << "triemill: " << what << ": " << error_text(errno) << "; " << names.main_list
        << " and " << names.user_list << " are left as they are\n";
    return false;
  };
  Journal j;
  bool valid = false;
  {
    const File journal = open_file(names.journal, OpenMode::kRead, fs);
    if (!journal.is_open()) return stop("cannot read " + names.journal);
    valid = check_journal(journal, j);
  }
  if (!valid) {
    // Cut off before it was on the disk: the main list was never touched.
    if (!remove_journal(names, fs)) return stop("cannot delete " + names.journal);
    err << "triemill: deleted " << names.journal << ", an unfinished journal of an interrupted run ("
        << names.main_list << " had not been changed)\n";
    return true;
  }
  if (path_info(names.user_list, info, fs)) {
    if (!roll_back_from_journal(names, fs)) return stop("cannot put back " + names.main_list + " from " + names.journal);
    if (!remove_journal(names, fs)) return stop("cannot delete " + names.journal);
    err << "triemill: " << names.main_list << " put back from " << names.journal
        << " as it was before an interrupted run began to add " << names.user_list << "\n";
    return true;
  }
  if (!remove_journal(names, fs)) return stop("cannot delete " + names.journal);
  err << "triemill: deleted " << names.journal << ", left by a run that had added "
      << names.user_list << " to " << names.main_list << "\n";
  return true;
}

}  // namespace triemill
