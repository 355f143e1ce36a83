#include "common/link_rule.h"

#include <cerrno>

namespace triemill {

std::optional<RefusedLink> refused_link(const std::string& path, FileSystem& fs, std::string* end) {
  // As many links as the system itself follows in one path.
  constexpr int kMaxLinks = 40;
  const std::uint32_t user = fs.effective_user();
  std::string current = path;
  for (int hop = 0; hop <= kMaxLinks; ++hop) {
    FileInfo link;
    std::string target;
    // Not a link (or nothing there, or a path that cannot be looked at,
    // which the caller's own call then reports): the end of the chain.
    if (!fs.read_link_info(current, link, target)) break;
    if (link.owner != user) {
      // "/." makes the directory itself answer, also when its name is a link.
      FileInfo directory;
      if (!fs.path_info(directory_of(current) + "/.", directory)) {
        return RefusedLink{path, current, link.owner, errno, false};
      }
      if (link.owner != directory.owner) return RefusedLink{path, current, link.owner, 0, false};
    }
    if (target.empty()) break;
    // A relative target is read from the directory that holds the link.
    if (target.front() != '/' && current.find('/') != std::string::npos) {
      target = directory_of(current) + "/" + target;
    }
    current = std::move(target);
  }
  if (end != nullptr) *end = std::move(current);
  return std::nullopt;
}

std::string refused_link_text(const RefusedLink& refused) {
  const std::string lead = refused.link == refused.path
                               ? refused.path + " is"
                               : refused.path + " leads to " + refused.link + ",";
  if (refused.changed) {
    return refused.path +
           " was replaced while it was opened (a symbolic link on its way changed): not followed";
  }
  if (refused.error != 0) {
    return lead + " a symbolic link owned by uid " + std::to_string(refused.owner) +
           " in a directory that cannot be looked at (" + error_text(refused.error) +
           "): not followed";
  }
  return lead + " a symbolic link owned by uid " + std::to_string(refused.owner) +
         ", neither you nor the owner of its directory: not followed";
}

File open_through_trusted_links(const std::string& path, OpenMode mode, FileSystem& fs,
                                std::optional<RefusedLink>* refused) {
  const auto refuse = [&](RefusedLink why) {
    if (refused != nullptr) *refused = std::move(why);
    errno = kErrorUntrustedLink;
    return File::failed(kErrorUntrustedLink);
  };
  std::string end;
  if (std::optional<RefusedLink> why = refused_link(path, fs, &end)) return refuse(std::move(*why));
  File file = open_file(path, mode, fs);
  if (!file.is_open()) return file;
  // The file opened must be the one at the end of the checked chain; the
  // end itself is no link (a link there now was put there meanwhile).
  FileInfo opened;
  FileInfo at_end;
  if (!file_info(file, opened)) return File::failed(errno);
  if (!path_info(end, at_end, fs) || at_end.kind == FileKind::kLink ||
      at_end.device != opened.device || at_end.inode != opened.inode) {
    return refuse(RefusedLink{path, path, 0, 0, true});
  }
  return file;
}

}  // namespace triemill
