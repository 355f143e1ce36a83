/*
 * Converts a whole word list in memory and explains what could not be converted. Reading records
 * in an EncodedList which words were left out or why it stopped, and the report is built from that
 * record afterwards, so it needs the same object. The check runs the same conversion but drops the
 * text, while the code page hint tries the opposite direction on a list that was refused.
 */
#include "driver/encoded_list.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <optional>

#include "common/hex_text.h"
#include "common/utf8_scan.h"
#include "driver/command_hint.h"
#include "driver/error_note.h"
#include "driver/mistake_hints.h"
#include "format/word_text.h"

namespace triemill {
namespace {

// A word as written, with what would act on a terminal shown instead as
// \xNN (the C0 controls and DEL) or \uNNNN (the C1 controls).
std::string shown_word(const SkippedWords::Word& word) {
  std::string text;
  const std::string& w = word.text;
  for (std::size_t i = 0; i < w.size(); ++i) {
    const auto b = static_cast<std::uint8_t>(w[i]);
    if (b < 0x20 || b == 0x7F) {
      text += "\\x";
      append_hex(text, b, 2);
    } else if (b == 0xC2 && i + 1 < w.size() && static_cast<std::uint8_t>(w[i + 1]) < 0xA0) {
      text += "\\u00";
      append_hex(text, static_cast<std::uint8_t>(w[i + 1]), 2);
      ++i;
    } else {
      text += w[i];
    }
  }
  if (word.cut) text += "...";
  return text;
}

}  // namespace

Status read_encoded_list(const File& file, const std::string& list_name, Converter& converter,
                         std::string& text, EncodedList& how) {
  // Clears what an earlier call left, so that one EncodedList can serve several lists;
  // skip_unencodable is the caller's input and stays.
  how.skipped = SkippedWords();
  how.stopped_at_unencodable = false;
  try {
    std::string raw;
    switch (read_list_text(file, raw)) {
      case ListRead::kError:
        return fail("ERROR: Cannot read " + list_name + ".\n");
      case ListRead::kTooLarge:
        return fail("ERROR: " + list_name + " is " + too_large_to_convert() + ".\n");
      case ListRead::kDone:
        break;
    }
    if (std::optional<EncodingFault> fault = convert_word_list(
            raw, converter, text, how.skip_unencodable ? &how.skipped : nullptr)) {
      // Set only when the option was off and the fault names a character, so the hint never
      // suggests an option already given or one that would not help.
      how.stopped_at_unencodable = !how.skip_unencodable && fault->character >= 0;
      how.skipped = SkippedWords();  // nothing is compiled: none is left out
      return fail("ERROR: " + list_name + ", line " + std::to_string(fault->line) + ": " +
                  fault->what + ".\n");
    }
    return std::nullopt;
  } catch (const std::bad_alloc&) {
    // clear() alone would keep the capacity; the memory is given up before the message below has
    // to allocate its own.
    text.clear();
    text.shrink_to_fit();
    how.skipped = SkippedWords();
    return fail("ERROR: Not enough memory to convert " + list_name + ".\n");
  }
}

void report_encoded_list(Console& out, Console& err, const std::string& list_name,
                         const Converter& converter, const EncodedList& how,
                         const Arguments& args) {
  if (how.stopped_at_unencodable) {
    note(out, err,
         "triemill: hint: --skip-unencodable leaves out the words that " + converter.name() +
             " cannot hold; run: " + skip_unencodable_command(args) + "\n");
  }
  const SkippedWords& skipped = how.skipped;
  // Also ends the report after a failed read, which leaves the count at zero.
  if (skipped.count == 0) return;
  std::string text = "triemill: left out " + std::to_string(skipped.count) +
                     (skipped.count == 1 ? " word of " : " words of ") + list_name + " that " +
                     converter.name() + " cannot hold (--skip-unencodable):\n";
  for (const SkippedWords::Word& word : skipped.first) {
    text += "triemill:   line " + std::to_string(word.line) + ": " + shown_word(word) + " (" +
            character_name(word.character) + ")\n";
  }
  // `count` covers all words left out, `first` only those kept for display: with 12 left out and
  // 10 kept, the line says 2 more.
  if (skipped.count > skipped.first.size()) {
    text += "triemill:   and " + std::to_string(skipped.count - skipped.first.size()) + " more\n";
  }
  note(out, err, text);
}

Status check_encoded_list(const std::string& list_name, Converter& converter, FileSystem& fs,
                          EncodedList& how, int& error) {
  // The kind of file is known only after opening, so the open must not wait, as it could on a
  // named pipe without a writer.
  const File file = open_file(list_name, OpenMode::kReadNonBlocking, fs);
  FileInfo info;
  if (!file_info(file, info) || info.kind != FileKind::kRegular) return std::nullopt;
  std::string text;
  Status status = read_encoded_list(file, list_name, converter, text, how);
  // Not reached on the early return above, so the caller must give `error` a value beforehand.
  error = file.error();
  return status;
}

std::string written_in_code_page_hint(const std::string& list_name, const std::string& encoding,
                                      FileSystem& fs) {
  return or_nothing([&]() -> std::string {
    const File file = open_file(list_name, OpenMode::kReadNonBlocking, fs);
    FileInfo info;
    if (!file_info(file, info) || info.kind != FileKind::kRegular) return "";
    std::string raw;
    if (read_list_text(file, raw) != ListRead::kDone) return "";
    // Without an end mark find() gives npos, the largest size, and the whole text is kept; a mark
    // at offset 100 keeps the first 100 bytes.
    raw.resize(std::min(raw.size(), raw.find(kEndOfText)));
    // A list in UTF-8 that the code page cannot hold is another matter.
    Utf8Scan scan;
    scan.feed(raw.data(), raw.size());
    if (scan.is_valid()) return "";
    std::string error;
    std::optional<Converter> back = Converter::open(encoding, Converter::Direction::kToUtf8, error);
    if (!back) return "";
    std::string utf8;
    // Only success or failure matters here: a fault means the bytes do not fit the code page, and
    // the converted text is dropped.
    if (back->convert(raw, utf8)) return "";
    // Cuts off a suffix such as the one in "CP437//TRANSLIT", leaving "CP437"; without "//" the
    // name stays whole.
    const std::string page = encoding.substr(0, encoding.find("//"));
    const std::string quoted = shell_quote(list_name);
    const std::string converted = shell_quote(list_name + ".utf8");
    // The command writes to a second file and moves it only if iconv succeeds; redirecting onto
    // the list itself would empty it before iconv read it.
    return "triemill: " + list_name + " is not UTF-8, but reads cleanly as " + page +
           ": it seems written in the code page itself; to convert it: iconv -f " +
           shell_quote(page) + " -t UTF-8 " + quoted + " > " + converted + " && mv " + converted +
           " " + quoted + "\n";
  });
}

}  // namespace triemill
