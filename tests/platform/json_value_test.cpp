// String escapes of the JSON reader: \u escapes become UTF-8, surrogate
// pairs join into one code point, unpaired surrogates are refused.
#include <gtest/gtest.h>

#include <string>

#include "json_value.hpp"

namespace {

struct EscapeCase {
  const char* json;
  const char* utf8;  // null: the document is refused
};

TEST(JsonReader, UnicodeEscapesBecomeUtf8) {
  const EscapeCase cases[] = {
      {R"(["A\u0041"])", "AA"},           {R"(["\u00e9"])", "\xC3\xA9"},
      {R"(["\u20AC"])", "\xE2\x82\xAC"},  {R"(["\uD83D\uDE00"])", "\xF0\x9F\x98\x80"},
      {R"(["\n\t\"\\\/"])", "\n\t\"\\/"}, {R"(["\uD83D"])", nullptr},
      {R"(["\uD83Dx"])", nullptr},        {R"(["\uD83D\u0041"])", nullptr},
      {R"(["\uDE00"])", nullptr},         {R"(["\u12G4"])", nullptr},
  };
  for (const EscapeCase& c : cases) {
    SCOPED_TRACE(c.json);
    sc::yjson::Value doc;
    std::string error;
    const bool ok = sc::yjson::parse(c.json, doc, error);
    if (!c.utf8) {
      EXPECT_FALSE(ok);
      EXPECT_FALSE(error.empty());
      continue;
    }
    ASSERT_TRUE(ok) << error;
    ASSERT_TRUE(doc.isArray());
    ASSERT_EQ(doc.items().size(), 1u);
    EXPECT_EQ(doc.items()[0].string(), c.utf8);
  }
}

}  // namespace
