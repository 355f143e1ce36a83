// Scratch directories and whole-file helpers for tests.
#pragma once

#include <initializer_list>
#include <map>
#include <string>

namespace triemill::testing {

// A fresh directory under $TMPDIR (or /tmp), removed with its contents on
// destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // `name` inside the directory.
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The whole content of `path`; fails the current test when it cannot be read.
std::string read_file(const std::string& path);
// Creates or replaces `path` with `content`.
void write_file(const std::string& path, const std::string& content);
bool file_exists(const std::string& path);
// Every file of `dir` with its content, by name.
std::map<std::string, std::string> directory_contents(const std::string& dir);

// The bytes with the given values, in order.
std::string bytes(std::initializer_list<int> values);

// bat, cat compiled with -o: b a t c, then a jump to the a-t below b.
inline const std::string kBatCatShared =
    bytes({0x62, 0, 3, 0, 0x61, 0, 0, 0, 0x74, 0x30, 0, 0, 0x63, 0, 0, 0, 0, 0x20, 1, 0});

}  // namespace triemill::testing
