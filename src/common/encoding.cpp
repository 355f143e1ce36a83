#include "common/encoding.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "common/hex_text.h"
#include "common/utf8.h"

namespace triemill {
namespace {

constexpr char kUtf8[] = "UTF-8";
const iconv_t kNoHandle = reinterpret_cast<iconv_t>(-1);
constexpr std::size_t kIconvFailed = static_cast<std::size_t>(-1);

iconv_t as_iconv(void* handle) { return static_cast<iconv_t>(handle); }

// `name` without iconv's suffixes ("CP850//TRANSLIT" -> "CP850").
std::string plain_name(const std::string& name) { return name.substr(0, name.find("//")); }

// "byte C3 is" or "bytes E2 82 are".
std::string bytes_are(std::string_view bytes) {
  std::string text = bytes.size() == 1 ? "byte" : "bytes";
  for (char b : bytes) text += ' ' + hex_text(static_cast<std::uint8_t>(b), 2, HexCase::kUpper);
  return text + (bytes.size() == 1 ? " is" : " are");
}

}  // namespace

std::string character_name(long character) {
  return "U+" + hex_text(static_cast<std::uint64_t>(character), 4, HexCase::kUpper);
}

std::optional<Converter> Converter::open(const std::string& name, Direction direction,
                                         std::string& error) {
  // An empty name would make iconv use the locale's encoding.
  iconv_t handle = kNoHandle;
  if (!name.empty()) {
    handle = direction == Direction::kFromUtf8 ? iconv_open(name.c_str(), kUtf8)
                                               : iconv_open(kUtf8, plain_name(name).c_str());
  }
  if (handle == kNoHandle) {
    if (name.empty() || errno == EINVAL) {
      error = "unknown encoding '" + name + "'";
    } else {
      error = "cannot convert with '" + name + "': " + std::strerror(errno);
    }
    return std::nullopt;
  }
  return Converter(handle, name, direction);
}

Converter::Converter(void* handle, std::string name, Direction direction)
    : handle_(handle), name_(std::move(name)), direction_(direction) {}

Converter::~Converter() {
  if (handle_ != kNoHandle) iconv_close(as_iconv(handle_));
}

Converter::Converter(Converter&& other) noexcept
    : handle_(other.handle_), name_(std::move(other.name_)), direction_(other.direction_) {
  other.handle_ = kNoHandle;
}

Converter& Converter::operator=(Converter&& other) noexcept {
  if (this != &other) {
    if (handle_ != kNoHandle) iconv_close(as_iconv(handle_));
    handle_ = other.handle_;
    name_ = std::move(other.name_);
    direction_ = other.direction_;
    other.handle_ = kNoHandle;
  }
  return *this;
}

std::optional<Converter> Converter::reopen(std::string& error) const {
  return open(name_, direction_, error);
}

void Converter::start() {
  iconv(as_iconv(handle_), nullptr, nullptr, nullptr, nullptr);  // back to the initial state
}

std::optional<EncodingFault> Converter::convert(std::string_view in, std::string& out) {
  out.clear();
  start();
  if (std::optional<EncodingFault> fault = run(in, out, false)) return fault;
  if (run({}, out, true)) return fault_at(in, in.size(), false);
  return std::nullopt;
}

std::optional<EncodingFault> Converter::append(std::string_view piece, std::string& out) {
  return run(piece, out, false);
}

std::optional<EncodingFault> Converter::finish(std::string& out) { return run({}, out, true); }

std::optional<EncodingFault> Converter::run(std::string_view in, std::string& out, bool ending) {
  const iconv_t cd = as_iconv(handle_);
  const std::size_t base = out.size();
  // A code page needs at most one byte per input byte; more room is made
  // when an encoding needs it.
  out.resize(base + in.size() + 16);
  // iconv's prototype takes char** for the input but never writes through it.
  char* src = const_cast<char*>(in.data());
  std::size_t src_left = in.size();
  std::size_t produced = base;
  for (;;) {
    char* dst = out.data() + produced;
    std::size_t dst_left = out.size() - produced;
    const char* before = src;
    const std::size_t result = ending ? iconv(cd, nullptr, nullptr, &dst, &dst_left)
                                      : iconv(cd, &src, &src_left, &dst, &dst_left);
    const int error = errno;
    produced = out.size() - dst_left;
    if (result != kIconvFailed) break;
    if (error == E2BIG) {
      out.resize(base + 2 * (out.size() - base));
      continue;
    }
    // With //IGNORE iconv skips what it cannot convert, goes on, and still
    // reports EILSEQ: the text is converted as far as it has come.
    if (error == EILSEQ && !ending && src != before) continue;
    out.resize(produced);
    return fault_at(in, static_cast<std::size_t>(src - in.data()), error == EINVAL);
  }
  out.resize(produced);
  return std::nullopt;
}

EncodingFault Converter::fault_at(std::string_view in, std::size_t offset, bool truncated) const {
  EncodingFault fault;
  fault.offset = offset;
  fault.line = 1 + static_cast<std::size_t>(std::count(in.begin(), in.begin() + offset, '\n'));
  const std::string_view rest = in.substr(offset);
  if (rest.empty()) {
    fault.what = "the text cannot be ended in " + name_;
    return fault;
  }
  if (direction_ == Direction::kFromUtf8) {
    const long character = decode_utf8(rest);
    if (character >= 0) {
      fault.character = character;
      fault.what = character_name(character) + " cannot be written in " + name_;
      return fault;
    }
    // The lead byte and the continuation bytes that follow it.
    std::size_t length = 1;
    while (length < std::min(rest.size(), kMaxUtf8Sequence) &&
           is_utf8_continuation(static_cast<std::uint8_t>(rest[length]))) {
      ++length;
    }
    fault.what = bytes_are(rest.substr(0, length)) + " not valid UTF-8";
  } else {
    // How long a sequence of another encoding is supposed to be is not
    // known here: the first byte, or all of an unfinished end.
    const std::size_t length = truncated ? std::min(rest.size(), kMaxUtf8Sequence) : 1;
    fault.what = bytes_are(rest.substr(0, length)) + " not valid " + plain_name(name_);
  }
  return fault;
}

}  // namespace triemill
