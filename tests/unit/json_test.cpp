// The JSON that trielook writes, read back by the tests' own reader; and
// that reader refusing what is not JSON, so that a test parsing output
// cannot pass on garbage.
#include <gtest/gtest.h>

#include <string>

#include "common/console.h"
#include "json_reader.h"
#include "look/json_text.h"

namespace triemill::look {
namespace {

using testing::JsonValue;
using testing::parse_json;

TEST(JsonText, WordsRoundTripAsStrings) {
  struct Case {
    std::string word;
    std::string written;
    std::string read_back;  // as UTF-8
  };
  const Case cases[] = {
      {"plain", "\"plain\"", "plain"},
      {"q\"u\\o", "\"q\\\"u\\\\o\"", "q\"u\\o"},
      {std::string("t\tab\x01\x7f", 6), "\"t\\u0009ab\\u0001\\u007f\"",
       std::string("t\tab\x01\x7f", 6)},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\"", "caf\xc3\xa9"},       // valid UTF-8 as it is
      {"caf\xe9", "\"caf\\u00e9\"", "caf\xc3\xa9"},            // a Latin-1 byte
      {"\xe2\x82", "\"\\u00e2\\u0082\"", "\xc3\xa2\xc2\x82"},  // a sequence cut short
      {"\xc0\xaf", "\"\\u00c0\\u00af\"", "\xc3\x80\xc2\xaf"},  // an overlong form
      {"\xed\xa0\x80", "\"\\u00ed\\u00a0\\u0080\"", "\xc3\xad\xc2\xa0\xc2\x80"},  // a surrogate
      {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\"", "\xf0\x9f\x98\x80"},           // four bytes
  };
  for (const Case& c : cases) {
    Console out(-1);
    write_json_string(out, c.word);
    EXPECT_EQ(out.captured(), c.written);
    const std::optional<JsonValue> v = parse_json(out.captured());
    ASSERT_TRUE(v && v->kind == JsonValue::Kind::kString) << c.written;
    EXPECT_EQ(v->text, c.read_back) << c.written;
  }
}

TEST(JsonText, AnObjectOfEveryKindOfMember) {
  Console out(-1);
  JsonObject o(out);
  o.number("n", -12);
  o.tenths("p", 531);
  o.tenths("q", 5);
  o.boolean("b", false);
  o.null("z");
  o.strings("w", {"a", "b\""});
  o.strings("e", {});
  o.finish();
  EXPECT_EQ(out.captured(),
            "{\"n\": -12, \"p\": 53.1, \"q\": 0.5, \"b\": false, \"z\": null, \"w\": [\"a\", "
            "\"b\\\"\"], \"e\": []}\n");
  const std::optional<JsonValue> v = parse_json(out.captured());
  ASSERT_TRUE(v);
  EXPECT_EQ(v->find("p")->number, 53.1);
  EXPECT_EQ(v->find("w")->items[1].text, "b\"");
}

TEST(JsonReader, RefusesWhatIsNotOneJsonValue) {
  for (const char* bad :
       {"", "{", "{\"a\": 1,}", "{\"a\" 1}", "{a: 1}", "[1 2]", "01", "1.", "-", "\"\\x\"",
        "\"\\ud800\"", "\"tab\there\"", "tru", "{} {}", "{\"a\": 1, \"a\": 2}", "nul", "[1,]"}) {
    EXPECT_FALSE(parse_json(bad)) << bad;
  }
  const std::optional<JsonValue> v =
      parse_json(" {\"a\": [true, null, -1.5e2, \"\\ud83d\\ude00\"]}\n");
  ASSERT_TRUE(v);
  const JsonValue& a = *v->find("a");
  ASSERT_EQ(a.items.size(), 4u);
  EXPECT_TRUE(a.items[0].boolean);
  EXPECT_EQ(a.items[1].kind, JsonValue::Kind::kNull);
  EXPECT_EQ(a.items[2].number, -150);
  EXPECT_EQ(a.items[3].text, "\xf0\x9f\x98\x80");
}

}  // namespace
}  // namespace triemill::look
