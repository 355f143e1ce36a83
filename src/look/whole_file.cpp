#include "look/whole_file.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "common/file_io.h"

namespace triemill::look {

bool read_all(int fd, std::string& bytes) {
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) return true;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

bool read_whole_file(const std::string& path, std::string& bytes, std::string& reason) {
  bytes.clear();
  const File in = open_for_reading(path);
  if (!in.is_open()) {
    reason = std::string("cannot open: ") + std::strerror(errno);
    return false;
  }
  if (!read_all(in.fd(), bytes)) {
    reason = std::string("cannot read: ") + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace triemill::look
