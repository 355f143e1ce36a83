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
#include "faulty_files.h"
#include "test_files.h"

namespace triemill {
namespace {

using testing::FaultyFiles;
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

// Points the link at `path` at `target`, in one step.
void point_at(const std::string& path, const std::string& target) {
  const std::string fresh = path + ".new";
  EXPECT_EQ(::symlink(target.c_str(), fresh.c_str()), 0);
  EXPECT_EQ(::rename(fresh.c_str(), path.c_str()), 0);
}

// Makes `files` (the real files) point the link at `path` at `other`
// while it is opened, and put it back at `checked` right after: the
// checks before and after the open see the link that was checked.
void swap_while_opened(FaultyFiles& files, const std::string& path, const std::string& checked,
                       const std::string& other) {
  files.before_open([=](const std::string& opened, OpenMode) {
    if (opened == path) point_at(path, other);
  });
  files.after_open([=](const std::string& opened, OpenMode) {
    if (opened == path) point_at(path, checked);
  });
}

TEST(LinkRule, ALinkChangedWhileTheFileIsOpenedIsNotFollowed) {
  TempDir dir;
  write_file(dir.file("list"), "bat\n");
  write_file(dir.file("secret"), "hunter2\n");
  ASSERT_EQ(::symlink("list", dir.file("d.USR").c_str()), 0);

  FaultyFiles swapped(system_files(), [](const std::string&, std::size_t size) { return size; });
  swap_while_opened(swapped, dir.file("d.USR"), "list", "secret");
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
  FaultyFiles unchanged(system_files(), [](const std::string&, std::size_t size) { return size; });
  swap_while_opened(unchanged, dir.file("d.USR"), "list", "list");
  refused.reset();
  const File list = open_through_trusted_links(dir.file("d.USR"), OpenMode::kReadNonBlocking,
                                               unchanged, &refused);
  EXPECT_TRUE(list.is_open());
  EXPECT_FALSE(refused.has_value());
}

}  // namespace
}  // namespace triemill
