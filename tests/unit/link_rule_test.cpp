// The rule of common/link_rule.h on real links: whose directory a link is
// judged by, and that a link changed while a file is opened is not
// followed either.
#include "common/link_rule.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "common/file_io.h"
#include "test_files.h"

namespace triemill {
namespace {

using testing::TempDir;
using testing::write_file;

constexpr uid_t kStranger = 4242;

void make_link(const std::string& target, const std::string& path, uid_t owner) {
  ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0) << path;
  ASSERT_EQ(::lchown(path.c_str(), owner, static_cast<gid_t>(-1)), 0) << path;
}

// A link is judged by the directory that holds it, also when the path
// names that directory through a link: "alias/d.DIC" is judged by the
// owner of the directory alias leads to, not by the owner of alias.
TEST(LinkRule, ALinkIsJudgedByTheDirectoryThatHoldsIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to make links owned by another user";
  struct Case {
    const char* name;
    uid_t real_owner;   // of the directory that holds d.DIC
    uid_t alias_owner;  // of the link `alias` to it
    bool followed;
  };
  const Case cases[] = {
      {"the stranger's directory, through root's link to it", kStranger, 0, true},
      {"root's directory, through the stranger's link to it", 0, kStranger, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("real").c_str(), 0777), 0);
    ASSERT_EQ(::chown(dir.file("real").c_str(), c.real_owner, static_cast<gid_t>(-1)), 0);
    make_link("real", dir.file("alias"), c.alias_owner);
    write_file(dir.file("list"), "bat\n");
    // The stranger's link, to root's own link beside it, to the list.
    make_link("next.DIC", dir.file("real/d.DIC"), kStranger);
    make_link(dir.file("list"), dir.file("real/next.DIC"), 0);

    std::string end;
    const std::optional<RefusedLink> refused =
        refused_link(dir.file("alias/d.DIC"), system_files(), &end);
    EXPECT_EQ(!refused, c.followed);
    if (c.followed) {
      EXPECT_EQ(end, dir.file("list"));
    } else if (refused) {
      EXPECT_EQ(refused->link, dir.file("alias/d.DIC"));
      EXPECT_EQ(refused->owner, kStranger);
      EXPECT_EQ(refused_link_text(*refused),
                dir.file("alias/d.DIC") +
                    " is a symbolic link owned by uid 4242, neither you nor the "
                    "owner of its directory: not followed");
    }
  }
}

// The real files, with the link at `path` pointed at `other` while it is
// opened, and put back as it was right after: the checks before and after
// the open see the link that was checked.
class SwappedWhileOpened final : public FileSystem {
 public:
  SwappedWhileOpened(std::string path, std::string checked, std::string other)
      : path_(std::move(path)), checked_(std::move(checked)), other_(std::move(other)) {}

  int open(const std::string& path, OpenMode mode) override {
    if (path != path_) return real_.open(path, mode);
    point_at(other_);
    const int handle = real_.open(path, mode);
    const int error = errno;
    point_at(checked_);
    errno = error;
    return handle;
  }
  bool close(int handle) override { return real_.close(handle); }
  long read(int handle, void* data, std::size_t size) override {
    return real_.read(handle, data, size);
  }
  long read_at(int handle, void* data, std::size_t size, std::uint64_t offset) override {
    return real_.read_at(handle, data, size, offset);
  }
  long write_at(int handle, const void* data, std::size_t size, std::uint64_t offset) override {
    return real_.write_at(handle, data, size, offset);
  }
  bool truncate(int handle, std::uint64_t length) override {
    return real_.truncate(handle, length);
  }
  bool sync(int handle) override { return real_.sync(handle); }
  bool info(int handle, FileInfo& info) override { return real_.info(handle, info); }
  bool path_info(const std::string& path, FileInfo& info) override {
    return real_.path_info(path, info);
  }
  bool remove(const std::string& path) override { return real_.remove(path); }
  bool rename(const std::string& from, const std::string& to) override {
    return real_.rename(from, to);
  }
  bool read_link(const std::string& path, std::string& target) override {
    return real_.read_link(path, target);
  }
  bool read_link_info(const std::string& path, FileInfo& info, std::string& target) override {
    return real_.read_link_info(path, info, target);
  }
  std::uint32_t effective_user() override { return real_.effective_user(); }
  bool copy_access(int handle, const FileInfo& like) override {
    return real_.copy_access(handle, like);
  }
  bool sync_directory_of(const std::string& path) override { return real_.sync_directory_of(path); }
  LockResult lock(int handle, bool shared, bool wait) override {
    return real_.lock(handle, shared, wait);
  }

 private:
  void point_at(const std::string& target) {
    const std::string fresh = path_ + ".new";
    EXPECT_EQ(::symlink(target.c_str(), fresh.c_str()), 0);
    EXPECT_EQ(::rename(fresh.c_str(), path_.c_str()), 0);
  }

  FileSystem& real_ = system_files();
  std::string path_;
  std::string checked_;
  std::string other_;
};

TEST(LinkRule, ALinkChangedWhileTheFileIsOpenedIsNotFollowed) {
  TempDir dir;
  write_file(dir.file("list"), "bat\n");
  write_file(dir.file("secret"), "hunter2\n");
  ASSERT_EQ(::symlink("list", dir.file("d.USR").c_str()), 0);

  SwappedWhileOpened swapped(dir.file("d.USR"), "list", "secret");
  std::optional<RefusedLink> refused;
  const File file =
      open_through_trusted_links(dir.file("d.USR"), OpenMode::kReadNonBlocking, swapped, &refused);
  EXPECT_FALSE(file.is_open());
  EXPECT_EQ(file.error(), kErrorUntrustedLink);
  ASSERT_TRUE(refused.has_value());
  EXPECT_TRUE(refused->changed);
  EXPECT_EQ(
      refused_link_text(*refused),
      dir.file("d.USR") +
          " was replaced while it was opened (a symbolic link on its way changed): not followed");

  // Unchanged, the same link opens the list.
  SwappedWhileOpened unchanged(dir.file("d.USR"), "list", "list");
  refused.reset();
  const File list = open_through_trusted_links(dir.file("d.USR"), OpenMode::kReadNonBlocking,
                                               unchanged, &refused);
  EXPECT_TRUE(list.is_open());
  EXPECT_FALSE(refused.has_value());
}

}  // namespace
}  // namespace triemill
