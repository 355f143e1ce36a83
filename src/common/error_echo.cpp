#include "common/error_echo.h"

#include <cstring>

namespace triemill {
namespace {

constexpr std::string_view kErrorStart = "ERROR: ";

bool ends_line(char c) { return c == '\n' || c == '\r'; }

}  // namespace

void ErrorEcho::feed(const char* data, std::size_t size) {
  std::size_t i = 0;
  while (i < size) {
    if (collecting_) {
      const void* end = std::memchr(data + i, '\n', size - i);
      const std::size_t stop =
          end ? static_cast<std::size_t>(static_cast<const char*>(end) - data) : size;
      line_.append(data + i, stop - i);
      if (!end) return;
      sink_(line_);
      line_.clear();
      collecting_ = false;
      at_line_start_ = true;
      i = stop + 1;
      continue;
    }
    if (matched_ > 0) {
      // The start of "ERROR: " at a line start ended the last piece.
      while (i < size && matched_ < kErrorStart.size() && data[i] == kErrorStart[matched_]) {
        ++matched_;
        ++i;
      }
      if (matched_ == kErrorStart.size()) {
        collecting_ = true;
        line_.assign(kErrorStart);
        matched_ = 0;
        continue;
      }
      if (i == size) return;
      matched_ = 0;
      at_line_start_ = false;
      continue;
    }
    // The next "ERROR: " that stands at a line start.
    const char* found = nullptr;
    std::size_t from = i;
    while (from < size) {
      // By its first letter, which the progress lines that make up most
      // of the output never hold: far quicker than a search for the whole.
      const void* hit = std::memchr(data + from, kErrorStart[0], size - from);
      if (!hit) break;
      const char* at = static_cast<const char*>(hit);
      const bool line_start = at == data ? at_line_start_ : ends_line(at[-1]);
      const std::size_t left = size - static_cast<std::size_t>(at - data);
      if (line_start && left >= kErrorStart.size() &&
          std::memcmp(at, kErrorStart.data(), kErrorStart.size()) == 0) {
        found = at;
        break;
      }
      from = static_cast<std::size_t>(at - data) + 1;
    }
    if (found) {
      line_.assign(kErrorStart);
      collecting_ = true;
      i = static_cast<std::size_t>(found - data) + kErrorStart.size();
      continue;
    }
    // Not in this piece; its last bytes may begin one.
    const std::size_t rest = size - i;
    for (std::size_t k = std::min(rest, kErrorStart.size() - 1); k > 0; --k) {
      const std::size_t at = size - k;
      const bool line_start = at == 0 ? at_line_start_ : ends_line(data[at - 1]);
      if (line_start && std::memcmp(data + at, kErrorStart.data(), k) == 0) {
        matched_ = k;
        return;
      }
    }
    at_line_start_ = ends_line(data[size - 1]);
    return;
  }
}

}  // namespace triemill
