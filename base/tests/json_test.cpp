// Strict JSON reading with repeated keys kept, and the record reader's error texts.
#include "base/json.h"

#include <gtest/gtest.h>

namespace {

using namespace base::json;

TEST(JsonParse, KeepsEntriesInOrderWithRepeatsAtEveryDepth) {
  auto entries = parse_object_entries(R"({"b":1,"a":{"x":1,"x":[{"k":1,"k":2}]},"b":true})");
  ASSERT_TRUE(entries.ok()) << entries.message();
  ASSERT_EQ(entries->size(), 3u);
  EXPECT_EQ((*entries)[0].first, "b");
  EXPECT_EQ((*entries)[2].first, "b");
  EXPECT_TRUE((*entries)[2].second.is_boolean());
  const Value& a = (*entries)[1].second;
  ASSERT_EQ(a.entries().size(), 2u);
  const Value& inner = a.entries()[1].second.items()[0];
  ASSERT_EQ(inner.entries().size(), 2u);
  EXPECT_EQ(inner.entries()[1].second.scalar(), 2);
  // The plain form keeps the last of repeated keys.
  EXPECT_EQ(a.to_json(), nlohmann::json::parse(R"({"x":[{"k":2}]})"));
}

TEST(JsonParse, RefusesWhatStrictJsonRefuses) {
  for (const char* text : {"", "{", "{\"a\":1,}", "{\"a\":1} x", "// c\n{}", "{'a':1}",
                           "{\"a\":\"\xff\"}", "[1,]", "{\"a\":01}", "NaN", "{\"a\" 1}"}) {
    EXPECT_FALSE(parse(text).ok()) << text;
  }
  auto bad = parse("{\"a\":1,}");
  EXPECT_EQ(bad.message().find("[json.exception"), std::string::npos) << bad.message();
  EXPECT_NE(bad.message().find("line 1"), std::string::npos) << bad.message();
  EXPECT_EQ(parse_object_entries("[1]").message(), "invalid type: sequence, expected a map");
  EXPECT_TRUE(parse(" {\"a\": [1, 2.5, -3, null, \"\\u00e9\"]}\n").ok());
}

TEST(JsonParse, RefusesNestingPastTheBoundWhereItBegins) {
  auto nested = [](size_t levels, std::string_view open, std::string_view close) {
    std::string text;
    for (size_t i = 0; i < levels; ++i) text += open;
    for (size_t i = 0; i < levels; ++i) text += close;
    return text;
  };
  const std::string at_bound = nested(kMaxDepth / 2, R"({"a":[)", "]}");
  auto deepest = parse(at_bound);
  ASSERT_TRUE(deepest.ok()) << deepest.message();
  EXPECT_EQ(deepest->to_json().dump(), at_bound);
  // Brackets inside strings are text, not nesting.
  EXPECT_TRUE(parse(nested(kMaxDepth - 1, "[", "]").insert(1, R"("[[[{{{",)")).ok());

  const std::string message = "arrays and objects nest deeper than 128 levels";
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {nested(kMaxDepth + 1, "[", "]"), "parse error at line 1, column 129: " + message},
      {"\n " + nested(kMaxDepth + 1, "{\"k\":", "}").replace(1, 0, "\n"),
       "parse error at line 3, column " + std::to_string(kMaxDepth * 5) + ": " + message},
      // Unclosed and far too deep: refused at the bound, before the missing end matters.
      {std::string(1'000'000, '['), "parse error at line 1, column 129: " + message},
  };
  for (const auto& c : cases) EXPECT_EQ(parse(c.text).message(), c.error);
}

TEST(JsonErrors, InvalidTypeNamesTheValueFound) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {R"("abc")", R"(invalid type: string "abc", expected a boolean)"},
      {"null", "invalid type: null, expected a boolean"},
      {"true", "invalid type: boolean `true`, expected a boolean"},
      {"-5", "invalid type: integer `-5`, expected a boolean"},
      {"1.5", "invalid type: floating point `1.5`, expected a boolean"},
      {"[]", "invalid type: sequence, expected a boolean"},
      {"{}", "invalid type: map, expected a boolean"},
  };
  for (const auto& c : cases) {
    auto v = parse(c.text);
    ASSERT_TRUE(v.ok()) << c.text;
    EXPECT_EQ(invalid_type(*v, "a boolean").message, c.message);
  }
  EXPECT_EQ(read_u64(parse("70000").value(), 65535, "u16").message(),
            "invalid value: integer `70000`, expected u16");
  EXPECT_EQ(read_u64(parse("-1").value(), 10, "u32").message(),
            "invalid value: integer `-1`, expected u32");
  EXPECT_EQ(read_f64(parse("12").value()).value(), 12.0);
}

TEST(JsonRecord, FieldsAliasesDuplicatesAndUnknownNames) {
  const Field fields[] = {{"label"}, {"userAgent", {"user-agent"}}, {"size"}};
  auto run = [&](const char* text, UnknownFields unknown, std::string* got = nullptr) {
    auto entries = parse_object_entries(text);
    EXPECT_TRUE(entries.ok()) << text;
    return read_record(*entries, fields, unknown,
                       [&](size_t i, const Value& v) -> base::Result<void> {
                         if (i == 2) {
                           auto n = read_u64(v, 100, "a size");
                           if (!n) return n.error();
                         }
                         if (got) *got += std::to_string(i);
                         return base::ok();
                       });
  };
  std::string got;
  EXPECT_TRUE(run(R"({"user-agent":"x","label":"a","other":1})", UnknownFields::skip, &got).ok());
  EXPECT_EQ(got, "10");
  struct Case {
    const char* text;
    UnknownFields unknown;
    const char* message;
  };
  const Case cases[] = {
      {R"({"user-agent":"x","userAgent":"y"})", UnknownFields::skip, "duplicate field `userAgent`"},
      {R"({"label":"a","label":"a"})", UnknownFields::refuse, "duplicate field `label`"},
      {R"({"Label":"a"})", UnknownFields::refuse,
       "unknown field `Label`, expected one of `label`, `userAgent`, `user-agent`, `size`"},
      // The first problem in the order of the entries is the one reported.
      {R"({"size":"big","size":1})", UnknownFields::refuse,
       R"(invalid type: string "big", expected a size)"},
      {R"({"size":1,"size":"big"})", UnknownFields::refuse, "duplicate field `size`"},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.text, c.unknown).message(), c.message) << c.text;
  const std::string_view modes[] = {"basicUi", "quiet", "passive"};
  EXPECT_EQ(unknown_variant("loud", modes).message,
            "unknown variant `loud`, expected one of `basicUi`, `quiet`, `passive`");
  EXPECT_EQ(missing_field("pubkey").message, "missing field `pubkey`");
}

}  // namespace
