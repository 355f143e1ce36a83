// The command line: base name, the compression switch (second character
// 'o') and the level, read like C's atoi and cut to its low 16 bits.
#include "driver/arguments.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace triemill {
namespace {

// What parse_arguments found wrong; "" when nothing.
std::string error_text(const Arguments& a) { return a.error.value_or(""); }

// The cut keeps the low 16 bits as a signed number, so 32768 becomes -32768 and 100000 becomes
// 100000 - 131072 = -31072. Numbers too big for 32 bits must wrap as well, not stop at a limit:
// the low 16 bits of 99999999999 are 59391, read as 59391 - 65536 = -6145, where a value held at
// 2147483647 would give -1.
TEST(Arguments, LevelIsReadLikeAtoiKeepingTheLow16Bits) {
  struct Case {
    const char* text;
    std::int16_t level;
  };
  // Leading white space and one sign are accepted, then digits up to the first other character:
  // "2x5" gives 2 and "5 6" gives 5. A second sign or a space after the sign leaves no digits, so
  // "+-5" and "- 5" give 0, the same as text without a number.
  const Case cases[] = {
      {"", 0},
      {"-o", 0},
      {"o", 0},
      {"x", 0},
      {"1", 1},
      {"12", 12},
      {"007", 7},
      {"2x5", 2},
      {"-3", -3},
      {"+7", 7},
      {"  42", 42},
      {"\t\n\v\f\r 9", 9},
      {"+-5", 0},
      {"- 5", 0},
      {"5 6", 5},
      {"32767", 32767},
      {"32768", -32768},
      {"65535", -1},
      {"65536", 0},
      {"65537", 1},
      {"100000", -31072},
      {"-70000", -4464},
      {"4294967295", -1},
      {"2147483648", 0},
      {"99999999999", -6145},
  };
  for (const Case& c : cases) {
    // The text is put in quotes in the message so that an empty or blank case can still be told
    // apart.
    EXPECT_EQ(parse_level(c.text), c.level) << '"' << c.text << '"';
  }
}

TEST(Arguments, PositionsDecideWhatIsRead) {
  struct Case {
    // The whole command line, program name first, so the base is argv[1] and the switch or level
    // argv[2].
    std::vector<std::string> argv;
    bool has_base;
    bool optimize;
    // Taken from the second argument, or from the third when the second gives 0. The test for 0
    // comes after the cut to 16 bits, which is why "65536" lets the third argument through.
    std::int16_t verbosity;
  };
  // The switch and the level are read independently from the same argument. "5o" has 'o' as its
  // second character and starts with a number, so it turns optimize on and gives level 5; "-o"
  // reads as level 0, so the level may follow it as the third argument.
  const Case cases[] = {
      {{"triemill"}, false, false, 0},
      {{"triemill", "base"}, true, false, 0},
      {{"triemill", "base", "-o"}, true, true, 0},
      {{"triemill", "base", "/o"}, true, true, 0},
      {{"triemill", "base", "xo"}, true, true, 0},
      {{"triemill", "base", "-O"}, true, false, 0},
      {{"triemill", "base", "o"}, true, false, 0},
      {{"triemill", "base", "-oo"}, true, true, 0},
      {{"triemill", "base", "oo"}, true, true, 0},
      {{"triemill", "base", "1"}, true, false, 1},
      {{"triemill", "base", "1", "-o"}, true, false, 1},  // the third is never the switch
      {{"triemill", "base", "-o", "2"}, true, true, 2},
      {{"triemill", "base", "-o", "-1"}, true, true, -1},
      {{"triemill", "base", "3", "5"}, true, false, 3},  // the third only when the second gave 0
      {{"triemill", "base", "65536", "2"}, true, false, 2},  // 65536 keeps 0 in its low 16 bits
      {{"triemill", "base", "0", "65537"}, true, false, 1},
      {{"triemill", "base", "-o", "2", "7", "x"}, true, true, 2},  // further arguments ignored
      {{"triemill", "base", "5o"}, true, true, 5},                 // a switch and a level at once
  };
  for (const Case& c : cases) {
    const Arguments a = parse_arguments(c.argv);
    std::string name;
    for (const std::string& s : c.argv) name += s + " ";
    EXPECT_EQ(a.program, "triemill") << name;
    EXPECT_EQ(a.base.has_value(), c.has_base) << name;
    if (c.has_base) {
      EXPECT_EQ(*a.base, "base") << name;
    }
    EXPECT_EQ(a.optimize, c.optimize) << name;
    EXPECT_EQ(a.verbosity, c.verbosity) << name;
  }
}

// Options are read until the first argument that does not begin with two dashes, or until "--",
// which is dropped and ends them. Only one "--" is dropped: in "t -- -- 1" the second is the base
// name and 1 the level.
TEST(Arguments, LeadingOptionsComeBeforeThePositions) {
  struct Case {
    std::vector<std::string> argv;
    const char* base;  // nullptr: none
    bool large;
    bool optimize;
    std::int16_t verbosity;
    const char* error;  // "" when the options are fine
  };
  // A faulty option does not stop the reading: the rows with an error still expect the base name
  // behind it, and of two faults the first one's text stays.
  const Case cases[] = {
      {{"t", "--large", "base", "-o"}, "base", true, true, 0, ""},
      {{"t", "--large", "--", "base", "-o", "2"}, "base", true, true, 2, ""},
      {{"t", "--", "--large", "-o"}, "--large", false, true, 0, ""},  // a base name with dashes
      {{"t", "--", "--", "1"}, "--", false, false, 1, ""},
      {{"t", "base", "--large"}, "base", false, false, 0, ""},  // after the base: positional
      {{"t", "--large"}, nullptr, true, false, 0, ""},
      {{"t", "--"}, nullptr, false, false, 0, ""},
      {{"t", "-large", "-o"}, "-large", false, true, 0, ""},  // one dash: a base name
      {{"t", "--larger", "base"}, "base", false, false, 0, "unknown option '--larger'"},
      {{"t", "--Large", "base"}, "base", false, false, 0, "unknown option '--Large'"},
      {{"t", "--large=yes", "base"}, "base", false, false, 0, "option '--large' takes no value"},
      {{"t", "--x", "--y", "b"}, "b", false, false, 0, "unknown option '--x'"},  // the first fault
  };
  for (const Case& c : cases) {
    const Arguments a = parse_arguments(c.argv);
    std::string name;
    for (const std::string& s : c.argv) name += s + " ";
    EXPECT_EQ(a.base.has_value(), c.base != nullptr) << name;
    // EXPECT_EQ lets the test go on after a failure, so the optional is checked again before it is
    // dereferenced.
    if (c.base != nullptr && a.base) {
      EXPECT_EQ(*a.base, c.base) << name;
    }
    // In the rows with an error large must stay off: "--large=yes" is refused without setting the
    // option.
    EXPECT_EQ(a.options.large, c.large && *c.error == '\0') << name;
    EXPECT_EQ(a.optimize, c.optimize) << name;
    EXPECT_EQ(a.verbosity, c.verbosity) << name;
    // error_text turns a missing error into "", so this one comparison also checks that fine
    // options report nothing.
    EXPECT_EQ(error_text(a), c.error) << name;
  }
}

// Both are plain flags: a value after '=' is an error and leaves the flag off, even if the value
// reads like a yes.
TEST(Arguments, YesAndQuietAreLeadingOptions) {
  struct Case {
    std::vector<std::string> argv;
    bool yes, quiet;
    const char* error;
  };
  const Case cases[] = {
      {{"t", "--yes", "b"}, true, false, ""},
      {{"t", "--quiet", "b", "-o"}, false, true, ""},
      {{"t", "--quiet", "--yes", "--large", "b"}, true, true, ""},
      {{"t", "b", "--yes"}, false, false, ""},  // after the base: positional
      {{"t", "--yes=no", "b"}, false, false, "option '--yes' takes no value"},
      {{"t", "--quiet=1", "b"}, false, false, "option '--quiet' takes no value"},
  };
  for (const Case& c : cases) {
    const Arguments a = parse_arguments(c.argv);
    EXPECT_EQ(a.options.yes, c.yes) << c.argv[1];
    EXPECT_EQ(a.options.quiet, c.quiet) << c.argv[1];
    EXPECT_EQ(error_text(a), c.error) << c.argv[1];
  }
}

// Whether an encoding was given can be judged only once the leading options are all read, since
// --encoding may come after the flag. The flag itself stays set when the encoding is missing; only
// the error tells of it. That error is reported even beside --help and without a base name.
TEST(Arguments, SkipUnencodableGoesOnlyWithAnEncoding) {
  struct Case {
    std::vector<std::string> argv;
    bool skip;
    const char* error;
  };
  const Case cases[] = {
      {{"t", "--encoding=CP852", "--skip-unencodable", "b"}, true, ""},
      {{"t", "--skip-unencodable", "--encoding=CP852", "b", "-o"}, true, ""},  // in any order
      {{"t", "--encoding=CP852", "b"}, false, ""},
      {{"t", "--skip-unencodable", "b"}, true, "option '--skip-unencodable' needs --encoding=NAME"},
      {{"t", "--skip-unencodable", "--help"},
       true,
       "option '--skip-unencodable' needs --encoding=NAME"},
      // Another fault is told first.
      {{"t", "--skip-unencodable", "--x", "b"}, true, "unknown option '--x'"},
      {{"t", "--encoding=CP852", "--skip-unencodable=1", "b"},
       false,
       "option '--skip-unencodable' takes no value"},
      {{"t", "--encoding=CP852", "b", "--skip-unencodable"}, false, ""},  // positional
  };
  for (const Case& c : cases) {
    const Arguments a = parse_arguments(c.argv);
    std::string name;
    for (const std::string& s : c.argv) name += s + " ";
    EXPECT_EQ(a.options.skip_unencodable, c.skip) << name;
    EXPECT_EQ(error_text(a), c.error) << name;
  }
}

// The field holds the argument itself when it resembles the switch and is empty otherwise. Having
// 'o' as the second character makes an argument the real switch, so "oo" and "xo" are not noted,
// while "on" and "--o" are. A plain "0" is a level, but "-0" and "/0" count as a mistyped switch.
TEST(Arguments, ASecondArgumentThatLooksLikeTheSwitchWithoutBeingItIsNoted) {
  struct Case {
    const char* arg2;
    bool lookalike;
  };
  const Case cases[] = {
      {"-O", true},  {"/O", true},  {"o", true},   {"O", true},  {"--o", true},
      {"-0", true},  {"/0", true},  {"-On", true}, {"on", true}, {"-o", false},
      {"/o", false}, {"xo", false}, {"oo", false}, {"0", false}, {"1", false},
      {"-1", false}, {"-", false},  {"--", false}, {"x", false}, {"-x", false},
  };
  for (const Case& c : cases) {
    const Arguments a = parse_arguments({"t", "b", c.arg2});
    EXPECT_EQ(a.switch_lookalike, c.lookalike ? c.arg2 : "") << c.arg2;
    // Never for the third argument, which is no switch.
    EXPECT_EQ(parse_arguments({"t", "b", "0", c.arg2}).switch_lookalike, "") << c.arg2;
  }
}

TEST(Arguments, HelpAndVersionAreLeadingOptions) {
  EXPECT_TRUE(parse_arguments({"t", "--help"}).options.help);
  EXPECT_TRUE(parse_arguments({"t", "--large", "--version", "b"}).options.version);
  EXPECT_FALSE(parse_arguments({"t", "b", "--help"}).options.help);
  // After "--" the text "--help" is the base name, so no help is asked for.
  EXPECT_FALSE(parse_arguments({"t", "--", "--help"}).options.help);
}

// The value is what follows the '=' in the same argument. It is kept unchanged, with its case and
// any "//" suffix, and is not checked here.
TEST(Arguments, EncodingTakesItsNameAsTyped) {
  EXPECT_FALSE(parse_arguments({"t", "b"}).options.encoding.has_value());
  EXPECT_EQ(parse_arguments({"t", "--encoding=CP850", "b"}).options.encoding, "CP850");
  EXPECT_EQ(
      parse_arguments({"t", "--encoding=cp852//TRANSLIT", "--large", "b", "-o"}).options.encoding,
      "cp852//TRANSLIT");
  // An empty value is still a value: the optional holds "", which differs from the empty optional
  // of a command without --encoding.
  EXPECT_EQ(parse_arguments({"t", "--encoding=", "b"}).options.encoding,
            "");  // refused when opened
  // The next argument is not taken as the value; "b" remains the base name and the option is
  // reported as incomplete.
  EXPECT_EQ(error_text(parse_arguments({"t", "--encoding", "b"})),
            "option '--encoding' needs a value: --encoding=VALUE");
  EXPECT_FALSE(parse_arguments({"t", "b", "--encoding=CP850"}).options.encoding.has_value());
}

// The hints show the command back: argv is kept whole, and the base
// name's place is where parse_arguments takes it from.
TEST(Arguments, TheCommandLineIsKeptAndItsBaseFound) {
  struct Case {
    std::vector<std::string> argv;
    // An index into argv. With no base name it equals argv.size(), as in {"t", "--large"} with 2,
    // so it must be compared with the size before it is used. An empty argv gives 0.
    std::size_t base_at;
  };
  const Case cases[] = {
      {{"t"}, 1},
      {{"t", "b", "-o"}, 1},
      {{"t", "--large", "--quiet", "b"}, 3},
      {{"t", "--large", "--", "--b", "--yes"}, 3},
      {{"t", "--", "--"}, 2},
      {{"t", "--large"}, 2},
      {{"t", "--x", "b"}, 2},  // an unknown option is still an option
      {{}, 0},
  };
  for (const Case& c : cases) {
    const Arguments a = parse_arguments(c.argv);
    EXPECT_EQ(a.argv, c.argv);
    EXPECT_EQ(first_positional(c.argv), c.base_at) << c.argv.size();
    // Ties the two functions together: parse_arguments finds a base exactly when first_positional
    // points inside argv, and the check below wants the same string there.
    EXPECT_EQ(a.base.has_value(), c.base_at < c.argv.size());
    if (a.base && c.base_at < c.argv.size()) {
      EXPECT_EQ(*a.base, c.argv[c.base_at]);
    }
  }
  for (const char* name :
       {"--help", "--version", "--large", "--encoding", "--yes", "--quiet", "--no-wait"}) {
    EXPECT_TRUE(is_option_name(name)) << name;
  }
  // Only the bare name matches, in its exact case and with both dashes. A name with "=X" attached
  // must have that part removed first, and "--" is a separator, not an option.
  for (const char* name : {"--", "--o", "--Large", "-large", "large", "--encoding=X", ""}) {
    EXPECT_FALSE(is_option_name(name)) << name;
  }
}

TEST(Arguments, BaseNameIsKeptAsTyped) {
  // Long enough to show a base name being cut to a fixed buffer of 256 bytes or fewer.
  const std::string long_name = std::string(300, 'n');
  for (const std::string& base :
       {std::string("dir/sub/Base"), std::string("a b"), long_name, std::string("C:\\DICT\\EN")}) {
    const Arguments a = parse_arguments({"prog", base});
    // ASSERT ends the test here when there is no base, so the next line does not read an empty
    // optional.
    ASSERT_TRUE(a.base.has_value());
    EXPECT_EQ(*a.base, base);
  }
}

}  // namespace
}  // namespace triemill
