/*
 * Parses small texts with the strict reader, the deferring reader, the lazy reader and the quick
 * check, and writes values back out to compare them as text. The strict parse_json is the
 * yardstick: the deferred and lazy forms, once expanded, must write the same compact text, and on
 * bad input they must fail with the same message. Deferred and lazy values are placeholders until
 * expanded, and a lazy one also needs the text it was read from. The writer tests then fix the
 * exact form of strings, numbers and indentation on which those comparisons rest.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/json.hpp"
#include "core/json_lazy_members.hpp"
#include "core/json_quick_check.hpp"

namespace veltrane::core {
namespace {

TEST(JsonReader, KeepsKeysInByteOrderAndLastRepeatedKeyWins) {
    // Byte order puts "B" (0x42) before "a" (0x61). The second "b" replaces the value 1 with 4 and
    // adds no second entry.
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
    // The column shows that the reader stops on the 128th opening bracket itself, before it sees
    // any closing one.
    EXPECT_EQ(too_deep.error(), "recursion limit exceeded at line 1 column 128");

    // Very deep input is refused without exhausting the stack.
    EXPECT_FALSE(parse_json(std::string(1'000'000, '{')));
    // Arrays and objects share one count: 64 arrays, 1 object and 70 more arrays make 135 open
    // containers, over 127, although neither run of arrays is too deep alone.
    auto mixed = parse_json(std::string(64, '[') + R"({"a":)" + std::string(70, '[') + "1" + std::string(70, ']') + "}" +
                            std::string(64, ']'));
    EXPECT_FALSE(mixed);
}

TEST(JsonReader, DeferredElementsExpandToWhatAWholeParseGives) {
    // The path lists the object keys that lead from the root to the array whose elements are
    // deferred.
    const std::string_view path[] = {"state", "tasks"};
    // Beyond plain elements, the rows cover repeated keys inside an element, escapes including a
    // surrogate pair and a NUL, a repeated array at the path itself, a path that ends in an
    // object, and a root that is an array, where the path matches nothing.
    const char* texts[] = {
        R"({"state":{"tasks":[{"id":"t1","id":"t2","n":[1,-2,3.5,1e2,18446744073709551615,null,true,false]}]}})",
        R"({"state":{"tasks":[{"s":"tab\t quote\" slash\/ \u00e9 \ud83d\ude00 nul\u0000"},[[],{}],7,"x"]}})",
        R"({"state":{"tasks":[{"a":1}],"tasks":[{"b":{"c":[{"d":2}]}}],"other":[{"e":3}]}})",
        R"({"state":{"tasks":{"not":"an array"}},"tasks":[{"top":1}]})",
        R"([{"state":{"tasks":[{"inside":"an array"}]}}])",
    };
    for (const char* text : texts) {
        auto whole = parse_json(text);
        auto deferred = parse_json_deferring(text, path);
        ASSERT_TRUE(whole && deferred) << text;
        // Works in place, replacing the waiting elements inside the value, so the comparison below
        // sees an ordinary tree.
        expand_deferred_values(*deferred);
        EXPECT_EQ(write_json_compact(*deferred), write_json_compact(*whole)) << text;
    }
    // Only the containers among the array's elements wait; everything else is built.
    auto tasks = parse_json_deferring(R"({"state":{"tasks":[{"id":"t1"},[1],7],"goals":[{"id":"g"}]}})", path);
    ASSERT_TRUE(tasks);
    const Json& list = (*tasks)["state"]["tasks"];
    EXPECT_TRUE(is_deferred(list[0]) && is_deferred(list[1]));
    // A number is built at once, so it can be compared without any expansion.
    EXPECT_EQ(list[2], 7);
    EXPECT_TRUE((*tasks)["state"]["goals"][0].is_object());
    EXPECT_EQ(write_json_compact(*expand_deferred(list[0])), R"({"id":"t1"})");
}

TEST(JsonReader, DeferredElementsKeepTheReaderLimitsAndMessages) {
    const std::string_view path[] = {"tasks"};
    const auto deep = [](std::size_t depth) {
        return R"({"tasks":[)" + std::string(depth, '[') + std::string(depth, ']') + "]}";
    };
    // The root object and the tasks array already count as two open containers, so 125 more reach
    // the limit of 127 and 126 go over it.
    EXPECT_TRUE(parse_json_deferring(deep(125), path));
    // Three of these faults lie inside an element that would be deferred and one comes after the
    // array. All must surface from the parse itself, so a bad element cannot wait until somebody
    // expands it.
    for (const std::string& text : {deep(126), std::string(R"({"tasks":[{"a":1e400}]})"),
                                    std::string(R"({"tasks":[{"a":}]})"), std::string(R"({"tasks":[{"a":1}] x)")}) {
        auto whole = parse_json(text);
        auto deferred = parse_json_deferring(text, path);
        ASSERT_FALSE(whole || deferred) << text;
        EXPECT_EQ(deferred.error(), whole.error()) << text;
    }
}

// Builds every lazy member back, so a lazy read can be compared with a whole one.
Json expand_lazy(Json value, std::string_view text) {
    // The node is built from text, so the caller must pass the same text that was parsed. The
    // result is dereferenced unchecked, which suits texts the lazy parse has already accepted.
    if (is_lazy_member(value)) return *expand_lazy_member(value, text);
    if (value.is_structured())
        for (auto& child : value) child = expand_lazy(child, text);
    return value;
}

TEST(JsonReader, LazyMembersBuildToWhatAWholeParseGives) {
    const std::string_view args[] = {"args"};
    const char* texts[] = {
        R"({"id":1,"cmd":"x","args":{"a":[1,{"b":"}]\"\\"}],"s":"q\"uote\\","n":-1.5e3,"t":true,"z":null}})",
        R"( { "args" : { "a" : [ 1 , 2 ] , "a" : { } , "\u0062" : "esc key" } , "id" : "x" } )",
        R"({"args":[{"not":"an object"}],"cmd":"y"})",
        R"({"args":"text","cmd":"y"})",
        R"({"args":{},"id":{"nested":{"args":{"not":"lazy"}}}})",
        R"([{"args":{"a":1}}])",
        R"("just a string")",
    };
    for (const char* text : texts) {
        auto whole = parse_json(text);
        auto lazy = parse_json_lazy_members(text, args);
        ASSERT_TRUE(whole && lazy) << text;
        EXPECT_EQ(write_json_compact(expand_lazy(*lazy, text)), write_json_compact(*whole)) << text;
    }
    // Only the members' values wait, and a member built later can defer a save's array.
    const std::string_view save = R"({"cmd":"save","args":{"state":{"tasks":[{"id":"t"}]},"n":2}})";
    auto request = parse_json_lazy_members(save, args);
    ASSERT_TRUE(request);
    EXPECT_EQ((*request)["cmd"], "save");
    // The number n waits just like the object state, unlike deferred array elements, where scalars
    // are built at once.
    EXPECT_TRUE(is_lazy_member((*request)["args"]["state"]) && is_lazy_member((*request)["args"]["n"]));
    // The path starts at the member being built, so it is "tasks" alone and not "state" then
    // "tasks".
    const std::string_view tasks[] = {"tasks"};
    auto state = expand_lazy_member((*request)["args"]["state"], save, tasks);
    ASSERT_TRUE(state);
    EXPECT_TRUE(is_deferred((*state)["tasks"][0]));
    // A node read against a text it does not come from is refused, never read past its end.
    EXPECT_FALSE(expand_lazy_member((*request)["args"]["state"], save.substr(0, 20)));
}

TEST(JsonReader, LazyMembersAreRefusedAsAWholeParseRefusesThem) {
    const std::string_view args[] = {"args"};
    const auto nested = [](std::size_t depth) {
        return R"({"args":{"a":)" + std::string(depth, '[') + std::string(depth, ']') + "}}";
    };
    // The root object and args take two of the 127 levels, which leaves 125 for the member's
    // value.
    EXPECT_TRUE(parse_json_lazy_members(nested(125), args));
    // Skipping a value must still check it in full: its depth, number range, syntax, a lone
    // surrogate escape and a byte that is not UTF-8. The row with a trailing x fails only after
    // the root has closed.
    for (const std::string& text : {nested(126), std::string(R"({"args":{"a":1e400}})"), std::string(R"({"args":{"a":}})"),
                                    std::string(R"({"args":{"a":"\ud800"}})"), std::string(R"({"args":{}} x)"),
                                    std::string("{\"args\":{\"a\":\"\xff\"}}")}) {
        auto whole = parse_json(text);
        auto lazy = parse_json_lazy_members(text, args);
        ASSERT_FALSE(whole || lazy) << text;
        EXPECT_EQ(lazy.error(), whole.error()) << text;
        EXPECT_EQ(check_json(text).error(), whole.error()) << text;
    }
}

// The quick check may only say yes where the strict reader does; on the
// usual texts it says yes, or large requests gain nothing from it.
TEST(JsonReader, QuickCheckAcceptsWhatTheStrictReaderAcceptsAndNothingElse) {
    // The seed holds every kind of JSON value, a surrogate pair, simple escapes, UTF-8 sequences
    // of two, three and four bytes, and numbers with signs, fractions and exponents, so that a
    // change of one byte can break each rule in turn.
    const std::string seed =
        "{\"a\":[1,-2.5e-3,true,false,null,\"x\\u00e9\\ud83d\\ude00\\n\\\"\xc3\xbc\xe2\x82\xac\xf0\x9f\x98\x80\"],"
        "\"b\":{},\"c\":[[]],\"d\":0.5E+2}";
    // Besides the characters of the JSON grammar, these are bytes at the borders of the rules:
    // control characters, UTF-8 continuation bytes, lead bytes with a restricted range after them,
    // and bytes that UTF-8 never uses.
    const char replacements[] = {'"', '\\', '{', '}', '[', ']', ',', ':', '0', '9', '.', 'e', '-', '+', 'u', 'd',
                                 ' ', '\x00', '\x1f', '\x7f', '\x80', '\xbf', '\xc0', '\xc3', '\xe0', '\xed', '\xf4',
                                 '\xf5', '\xff'};
    // These are cases that one changed byte in the seed would not reach. 1e308 still fits a double
    // and 1e309 does not, while 0e999999 is plain zero despite its huge exponent.
    std::vector<std::string> texts = {seed, "[]", " 0 ", "\"\xc3\xbc\"", "1e307", "0e999999", "-0.0", "9.99e307",
                                      "123456789012345678901234567890", "0.0000001e-999999999999", "1e308", "1e309",
                                      "\xef\xbb\xbf[]", "\"\\udc00\"", "\"\\ud800\\u0041\"", "\"\xed\xa0\x80\"", "01",
                                      "1.", ".5", "+1", "-", "1e", "[1,]", "{\"a\" 1}", "{\"a\":1,}", "[1] [2]", ""};
    // Each position gives one text with the byte removed and one for each replacement.
    for (std::size_t at = 0; at < seed.size(); ++at) {
        std::string removed = seed;
        texts.push_back(removed.erase(at, 1));
        for (const char c : replacements) {
            std::string changed = seed;
            changed[at] = c;
            texts.push_back(changed);
        }
    }
    std::size_t disagreements = 0;
    for (const std::string& text : texts) {
        const bool quick = plainly_valid_json(text, kMaxJsonDepth);
        const bool strict = parse_json(text).has_value();
        // A quick yes without a strict yes is the only fatal direction; a quick no merely costs a
        // strict parse.
        EXPECT_TRUE(!quick || strict) << text;
        disagreements += quick != strict;
    }
    // The edge of the double range and a byte order mark are left to the strict reader.
    EXPECT_EQ(disagreements, 2u);
    EXPECT_TRUE(plainly_valid_json(seed, kMaxJsonDepth));

    const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    // The limit is passed in, and it counts as the reader does: 127 open containers pass and 128
    // do not.
    EXPECT_TRUE(plainly_valid_json(nested(127), 127));
    EXPECT_FALSE(plainly_valid_json(nested(128), 127));
}

TEST(JsonReader, IntegersStayIntegersAndOtherNumbersBecomeDoubles) {
    // 18446744073709551615 is the largest unsigned 64-bit integer and -9223372036854775808 the
    // smallest signed one. One step above the former no longer fits and becomes a double. A
    // fraction or an exponent makes a double even of a whole number, so 1e2 comes back as 100.0,
    // and -0.0 keeps its sign.
    auto value = parse_json("[0,-1,18446744073709551615,-9223372036854775808,18446744073709551616,1.0,1e2,-0.0]");
    ASSERT_TRUE(value);
    EXPECT_EQ(write_json_compact(*value),
              "[0,-1,18446744073709551615,-9223372036854775808,1.8446744073709552e19,1.0,100.0,-0.0]");
}

TEST(JsonWriter, EscapesOnlyWhatJsonNeeds) {
    // The space after \x01 is needed: a C++ hex escape takes in every hex digit that follows, and
    // the d and e of "del" are hex digits.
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
    // The rows sit on both sides of the switches in notation: 1e15 is written out and 1e16 is not,
    // 0.00001 is written out and 1e-6 is not. Whole values keep ".0", so they read back as doubles
    // and not as integers. 5e-324 is the smallest positive double.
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
        // Exact equality is intended, since a round trip has to give back the very same double.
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
    // The longest chain is the outer array, the object, the array under "a" and the empty array in
    // it, which makes 4. An empty container counts as a level, while a scalar alone counts 0.
    EXPECT_EQ(json_depth(*parse_json("[[],{\"a\":[[]]}]")), 4u);
}

}  // namespace
}  // namespace veltrane::core
