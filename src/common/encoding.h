// Converting text between UTF-8 and another encoding (a DOS code page such
// as CP850, or anything else the C library's iconv knows) with glibc's
// iconv. A conversion takes a whole text at once and either gives all of
// it or says exactly what stopped it: the line, and the character that the
// encoding cannot hold (as U+XXXX) or the bytes that are not valid input.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace triemill {

// The most bytes one character takes in UTF-8.
inline constexpr std::size_t kMaxUtf8Sequence = 4;

// What stopped a conversion.
struct EncodingFault {
  std::size_t offset = 0;  // byte offset in the input where the fault starts
  std::size_t line = 1;    // its line: 1 + the line feeds before it
  // What is wrong, without a full stop: "U+20AC cannot be written in
  // CP437", "bytes E2 82 are not valid UTF-8", "byte 81 is not valid
  // CP1252".
  std::string what;
  // The character that the encoding cannot hold (its code point), or -1
  // when the fault is bytes that are not valid input.
  long character = -1;
};

// "U+00E9": the usual name of a Unicode character, four hex digits or more.
std::string character_name(long character);

// One open iconv conversion, closed when it goes out of scope.
class Converter {
 public:
  enum class Direction {
    kFromUtf8,  // UTF-8 to the named encoding
    kToUtf8,    // the named encoding to UTF-8
  };

  // Opens the conversion between UTF-8 and `name`, any name iconv_open
  // accepts (`iconv -l` lists them), with iconv's suffixes such as
  // "//TRANSLIT" passed on as they stand on the UTF-8 side's target. On
  // failure returns nothing and sets `error` to one line without a full
  // stop: "unknown encoding 'NAME'", or the system's reason.
  static std::optional<Converter> open(const std::string& name, Direction direction,
                                       std::string& error);

  ~Converter();
  Converter(Converter&& other) noexcept;
  Converter& operator=(Converter&& other) noexcept;
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // The name as it was given.
  const std::string& name() const { return name_; }

  // Replaces `out` with the whole of `in` converted. Each call starts
  // afresh (no state is carried from an earlier text). Returns the fault
  // when the text cannot be converted; `out` then holds what was converted
  // before it. Throws std::bad_alloc when the output does not fit in
  // memory.
  std::optional<EncodingFault> convert(std::string_view in, std::string& out);

  // One text given in pieces: start() begins it, each append() adds the
  // conversion of its piece to the end of `out` (the state of a stateful
  // encoding carried from piece to piece), and finish() adds what ends
  // the text. The output is that of convert() on the pieces put together.
  // A fault's offset and line count in the piece; `out` then ends with
  // what was converted of it. Throw std::bad_alloc as convert() does.
  void start();
  std::optional<EncodingFault> append(std::string_view piece, std::string& out);
  std::optional<EncodingFault> finish(std::string& out);

  // Another conversion between the same encodings, with a state of its
  // own (see open() for the failures).
  std::optional<Converter> reopen(std::string& error) const;

 private:
  Converter(void* handle, std::string name, Direction direction);
  // Appends the conversion of `in` to `out`, or with `ending` what ends
  // the text.
  std::optional<EncodingFault> run(std::string_view in, std::string& out, bool ending);
  EncodingFault fault_at(std::string_view in, std::size_t offset, bool truncated) const;

  void* handle_;  // the iconv_t
  std::string name_;
  Direction direction_;
};

}  // namespace triemill
