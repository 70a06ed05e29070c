#include <gtest/gtest.h>

#include <string>

#include "core/json.hpp"

namespace veltrane::core {
namespace {

TEST(JsonReader, KeepsKeysInByteOrderAndLastRepeatedKeyWins) {
    auto value = parse_json(R"({"b":1,"a":2,"B":3,"b":4})");
    ASSERT_TRUE(value);
    EXPECT_EQ(write_json_compact(*value), R"({"B":3,"a":2,"b":4})");
}

TEST(JsonReader, RefusesRepeatedKeysWhenAsked) {
    auto value = parse_json(R"({"id":"x","kind":"a","id":"y"})", DuplicateKeys::refuse);
    ASSERT_FALSE(value);
    EXPECT_EQ(value.error(), "duplicate field `id`");
}

TEST(JsonReader, RefusesWhatIsNotExactlyOneValue) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"  ", "EOF while parsing a value at line 1 column 2"},
        {"[1,", "EOF while parsing a value at line 1 column 3"},
        {"{\n\"a\" 1}", "syntax error while parsing object separator - unexpected number literal; expected ':' at line 2 column 5"},
        {"{} {}", "trailing characters at line 1 column 4"},
        {"1e400", "number out of range at line 1 column 5"},
    };
    for (const auto& c : cases) {
        auto value = parse_json(c.text);
        ASSERT_FALSE(value) << c.text;
        EXPECT_EQ(value.error(), c.error) << c.text;
    }
    EXPECT_TRUE(parse_json(" \n{\"a\":[]}\t "));
}

TEST(JsonReader, AllowsAtMost127OpenContainers) {
    const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_TRUE(parse_json(nested(127)));
    auto too_deep = parse_json(nested(128));
    ASSERT_FALSE(too_deep);
    EXPECT_EQ(too_deep.error(), "recursion limit exceeded at line 1 column 128");

    // Very deep input is refused without exhausting the stack.
    EXPECT_FALSE(parse_json(std::string(1'000'000, '{')));
    auto mixed = parse_json(std::string(64, '[') + R"({"a":)" + std::string(70, '[') + "1" + std::string(70, ']') + "}" +
                            std::string(64, ']'));
    EXPECT_FALSE(mixed);
}

TEST(JsonReader, IntegersStayIntegersAndOtherNumbersBecomeDoubles) {
    auto value = parse_json("[0,-1,18446744073709551615,-9223372036854775808,18446744073709551616,1.0,1e2,-0.0]");
    ASSERT_TRUE(value);
    EXPECT_EQ(write_json_compact(*value),
              "[0,-1,18446744073709551615,-9223372036854775808,1.8446744073709552e19,1.0,100.0,-0.0]");
}

TEST(JsonWriter, EscapesOnlyWhatJsonNeeds) {
    const std::string text = std::string("tab\t cr\r lf\n bs\b ff\f quote\" backslash\\ one\x01 del\x7f slash/ ") +
                             "\xC3\xA9 \x1f";
    std::string out;
    append_json_string(out, text);
    EXPECT_EQ(out, "\"tab\\t cr\\r lf\\n bs\\b ff\\f quote\\\" backslash\\\\ one\\u0001 del\x7f slash/ \xC3\xA9 \\u001f\"");
}

TEST(JsonWriter, WritesDoublesInShortestRoundTripForm) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {0.0, "0.0"},      {1.5, "1.5"},         {100.0, "100.0"},        {0.1, "0.1"},
        {1e15, "1000000000000000.0"},            {1e16, "1e16"},          {1.5e-7, "1.5e-7"},
        {0.0001, "0.0001"}, {0.00001, "0.00001"}, {0.000001, "1e-6"},   {123456.789, "123456.789"}, {-2.5e300, "-2.5e300"},
        {5e-324, "5e-324"},
    };
    for (const auto& c : cases) {
        std::string out;
        append_json_double(out, c.value);
        EXPECT_EQ(out, c.text);
        auto back = parse_json(out);
        ASSERT_TRUE(back) << out;
        EXPECT_EQ(back->get<double>(), c.value) << out;
    }
}

TEST(JsonWriter, PrettyFormUsesTwoSpacesAndCompactEmptyContainers) {
    auto value = parse_json(R"({"b":[1,{}],"a":{"x":[]},"c":"s"})");
    ASSERT_TRUE(value);
    EXPECT_EQ(write_json_pretty(*value),
              "{\n  \"a\": {\n    \"x\": []\n  },\n  \"b\": [\n    1,\n    {}\n  ],\n  \"c\": \"s\"\n}");
    EXPECT_EQ(write_json_pretty(Json::object()), "{}");
}

TEST(JsonWriter, CompactTextRoundTripsByteForByte) {
    const std::string text = R"({"a":[true,false,null,-7,2.25,"x\u0000y"],"b":{"":{}}})";
    auto value = parse_json(text);
    ASSERT_TRUE(value);
    EXPECT_EQ(write_json_compact(*value), text);
}

TEST(JsonDepth, CountsOpenContainers) {
    EXPECT_EQ(json_depth(Json(1)), 0u);
    EXPECT_EQ(json_depth(*parse_json("[[],{\"a\":[[]]}]")), 4u);
}

}  // namespace
}  // namespace veltrane::core
