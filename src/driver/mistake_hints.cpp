#include "driver/mistake_hints.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string_view>
#include <vector>

#include "common/file_io.h"
#include "common/limits.h"
#include "driver/command_hint.h"

namespace triemill {
namespace {

// `n` in decimal with a comma between groups of three digits.
std::string with_commas(long n) {
  const std::string digits = std::to_string(n);
  std::string text;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) text.push_back(',');
    text.push_back(digits[i]);
  }
  return text;
}

// The command as typed, its options after BASE moved before it: the
// starting point of every suggested command.
CommandLine typed_command(const Arguments& args) {
  CommandLine command = command_line_of(args.argv);
  move_late_options(command);
  return command;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_but_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// A base name that asks for help as a switch would: -h, -help, -?, -H.
bool asks_for_help(const std::string& base) {
  const std::size_t start = base.find_first_not_of('-');
  if (start == std::string::npos) return false;
  std::string word;
  for (char c : std::string_view(base).substr(start)) word.push_back(lower(c));
  return word == "h" || word == "help" || word == "?" || word == "usage";
}

// Could be meant as the base name: not a switch or a level.
bool could_be_base(const std::string& arg) {
  if (arg.empty() || arg[0] == '-') return false;
  return arg.find_first_not_of("0123456789") != std::string::npos;
}

// For a base name that begins with '-': the base name comes first.
std::string dash_hint(const Arguments& args, const std::string& base) {
  const std::string said = "triemill: hint: '" + base + "' was read as the base name";
  CommandLine command = typed_command(args);
  if (asks_for_help(base)) {
    return said + "; for help, run: " + shell_quote(command.program) + " --help\n";
  }
  for (std::size_t i = 1; i < command.positional.size(); ++i) {
    if (could_be_base(command.positional[i])) {
      move_to_base(command, i);
      return said + ": BASE comes first; run: " + render(command) + "\n";
    }
  }
  command.positional.insert(command.positional.begin(), "BASE");
  return said + ": BASE comes first, as in: " + render(command) + "\n";
}

// For a base name given with its extension.
std::string extension_hint(const Arguments& args, const std::string& base) {
  const std::string bare = base.substr(0, base.size() - 4);
  CommandLine command = typed_command(args);
  command.positional[0] = bare;
  return "triemill: hint: give the base name without its extension: '" + bare + "' reads " + bare +
         ".DIC; run: " + render(command) + "\n";
}

// For a list whose name differs from BASE.DIC in case only.
std::string case_hint(const Arguments& args, const std::string& base) {
  const std::size_t slash = base.find_last_of('/');
  const std::string prefix = slash == std::string::npos ? "" : base.substr(0, slash + 1);
  const std::string wanted = base.substr(prefix.size()) + ".DIC";
  const std::string found = case_variant_in(directory_of(base), wanted, ".DIC");
  if (found.empty()) return "";
  const std::string said =
      "triemill: hint: " + prefix + found + " differs from " + prefix + wanted + " only in case";
  if (found.ends_with(".DIC")) {
    CommandLine command = typed_command(args);
    command.positional[0] = prefix + found.substr(0, found.size() - 4);
    return said + "; run: " + render(command) + "\n";
  }
  const std::string from = prefix + found, to = prefix + wanted;
  const bool dashed = from.starts_with("-") || to.starts_with("-");
  return said + "; rename it: mv " + (dashed ? "-- " : "") + shell_quote(from) + " " +
         shell_quote(to) + "\n";
}

// The command as typed with --large and -o: what both limit hints suggest.
std::string large_compressed_command(const Arguments& args) {
  CommandLine command = typed_command(args);
  add_option(command, "--large");
  switch_compression_on(command);
  return render(command);
}

// The code page that a list's first character beyond ASCII suggests.
std::string_view likely_code_page(long character) {
  if (character >= 0x400 && character <= 0x4FF) return "CP866";
  // Latin Extended-A: the letters of Central Europe, but for the French
  // ligatures and Y with diaeresis.
  if (character >= 0x100 && character <= 0x17F && character != 0x152 && character != 0x153 &&
      character != 0x178) {
    return "CP852";
  }
  return "CP850";
}

}  // namespace

std::string late_options_warning(const Arguments& args) {
  return or_nothing([&]() -> std::string {
    const CommandLine typed = command_line_of(args.argv);
    const std::vector<std::string> late = late_options(typed);
    if (late.empty()) return "";
    std::string names;
    for (const std::string& option : late) {
      if (!names.empty()) names += ", ";
      names += "'" + option + "'";
    }
    return "triemill: warning: " + names + " after the base name " +
           (late.size() == 1 ? "is not read as an option" : "are not read as options") +
           ": options go before BASE; run: " + render(typed_command(args)) + "\n";
  });
}

std::string missing_list_hint(const Arguments& args, int open_error, bool look_in_directory) {
  return or_nothing([&]() -> std::string {
    const CommandLine typed = command_line_of(args.argv);
    if (typed.positional.empty()) return "";
    const std::string& base = typed.positional[0];
    // After "--" a base name with dashes is what was meant.
    if (base.starts_with("-") && !typed.separator) return dash_hint(args, base);
    if (base.ends_with(".DIC") || base.ends_with(".dic")) return extension_hint(args, base);
    if (open_error == ENOENT && look_in_directory) return case_hint(args, base);
    return "";
  });
}

std::string node_limit_hint(const Arguments& args) {
  return or_nothing([&]() -> std::string {
    return "triemill: hint: this list needs more trie nodes than the default " +
           with_commas(long{kMaxUnitIndex} + 1) +
           "; --large with -o compiles lists whose trie file fits the format (at most " +
           with_commas(long{kMaxRecords}) + " records); run: " + large_compressed_command(args) +
           "\n";
  });
}

std::string record_limit_hint(const Arguments& args) {
  return or_nothing([&]() -> std::string {
    return "triemill: hint: without -o every trie node takes a record, and a trie file holds at "
           "most " +
           with_commas(long{kMaxRecords}) +
           "; -o shares equal sub-tries, so that large lists fit; run: " +
           large_compressed_command(args) + "\n";
  });
}

std::string utf8_list_warning(const Arguments& args, const std::string& list_name, std::size_t line,
                              const std::string& text, long character) {
  return or_nothing([&]() -> std::string {
    CommandLine command = typed_command(args);
    // An --encoding typed after BASE is taken as it was meant.
    if (std::none_of(command.options.begin(), command.options.end(),
                     [](const std::string& option) { return option.starts_with("--encoding="); })) {
      add_option(command, "--encoding=" + std::string(likely_code_page(character)));
    }
    return "triemill: warning: " + list_name + " is UTF-8 (line " + std::to_string(line) + ": " +
           text +
           "), but the editor reads a DOS code page, in which its words beyond ASCII are never "
           "found; "
           "--encoding= names the page (CP850 Western Europe, CP852 Central Europe, CP866 "
           "Cyrillic, "
           "CP437 US); run: " +
           render(command) + "\n";
  });
}

std::string skip_unencodable_command(const Arguments& args) {
  return or_nothing([&]() -> std::string {
    CommandLine command = typed_command(args);
    add_option(command, "--skip-unencodable");
    return render(command);
  });
}

std::string case_variant_in(const std::string& directory, const std::string& name,
                            const std::string& preferred_end) {
  // Closed at once on the way out of an exception; closed and checked at
  // the end otherwise.
  const auto close_quietly = [](DIR* d) { (void)closedir(d); };
  std::unique_ptr<DIR, decltype(close_quietly)> dir(opendir(directory.c_str()), close_quietly);
  if (dir == nullptr) return "";
  std::string best;
  auto better = [&](const std::string& candidate) {
    if (best.empty()) return true;
    const bool a = candidate.ends_with(preferred_end), b = best.ends_with(preferred_end);
    return a != b ? a : candidate < best;
  };
  bool failed = false;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir.get());
    if (entry == nullptr) {
      failed = errno != 0;
      break;
    }
    const std::string candidate = entry->d_name;
    if (candidate != name && equal_but_case(candidate, name) && better(candidate)) best = candidate;
  }
  if (closedir(dir.release()) != 0) failed = true;
  return failed ? "" : best;
}

}  // namespace triemill
