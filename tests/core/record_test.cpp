/*
 * Reads JSON text into plain structs through tables of field specs and compares the outcome, or
 * the exact error text, with what is expected. In most tests the text goes through parse_json and
 * read_sample, which builds a three-field table and hands it to read_record. The specs write into
 * variables of the caller, so those values count only after read_record has reported success. The
 * last tests call the typed readers and read_record directly, for integer ranges and for the array
 * form.
 */
#include <gtest/gtest.h>

#include <optional>

#include "core/record.hpp"

namespace veltrane::core {
namespace {

struct Sample {
    // The members stand in the same order as the specs in read_sample, which is also the element
    // order of the array form.
    std::string name;
    std::optional<std::uint64_t> size;
    // Stays true when the input has no "flag", because its spec is defaulted and a missing key
    // then leaves the variable alone. An explicit null is still refused.
    bool flag = true;
};

// Spec order matters here: ["b",null,false] is matched by position to name, size and flag, and the
// unknown-field message lists the names in the same order. A half-filled sample is dropped on
// failure, since only the error is returned.
[[nodiscard]] std::expected<Sample, std::string> read_sample(const Json& value, UnknownKeys unknown) {
    Sample sample;
    std::uint64_t size = 0;
    // Keeps a size of 0 apart from no size: the reader below sets it once a number has really been
    // read.
    bool size_seen = false;
    const FieldSpec fields[] = {
        field("name", Presence::required, sample.name, read_string),
        {"size", Presence::optional,
         [&](const Json& v) -> std::expected<void, std::string> {
             // A null has to be handled before this reader is called. read_u64 would either fail
             // or yield a number, yet {"name":"a","size":null} must succeed and leave size empty.
             auto got = read_u64(v);
             if (!got) return std::unexpected(got.error());
             size = *got;
             size_seen = true;
             return {};
         }},
        field("flag", Presence::defaulted, sample.flag, read_bool),
    };
    // The error is passed on unchanged, so the tests below compare read_record's own wording. The
    // "Sample" given here is the name that shows up in "expected struct Sample".
    if (auto read = read_record(value, "Sample", fields, unknown); !read) return std::unexpected(read.error());
    if (size_seen) sample.size = size;
    return sample;
}

TEST(RecordReader, ReadsObjectsAndArraysOfValues) {
    auto from_object = read_sample(*parse_json(R"({"name":"a","size":3})"), UnknownKeys::refuse);
    ASSERT_TRUE(from_object);
    EXPECT_EQ(from_object->name, "a");
    EXPECT_EQ(from_object->size, 3u);
    EXPECT_TRUE(from_object->flag);

    // In the array form null holds the place of the absent optional, so that false still lands on
    // flag.
    auto from_array = read_sample(*parse_json(R"(["b",null,false])"), UnknownKeys::refuse);
    ASSERT_TRUE(from_array);
    EXPECT_EQ(from_array->name, "b");
    EXPECT_FALSE(from_array->size);
    EXPECT_FALSE(from_array->flag);

    auto null_optional = read_sample(*parse_json(R"({"name":"a","size":null})"), UnknownKeys::refuse);
    ASSERT_TRUE(null_optional);
    EXPECT_FALSE(null_optional->size);
}

TEST(RecordReader, RefusalsCarryTheReadersMessages) {
    struct Case {
        const char* input;
        UnknownKeys unknown;
        const char* error;
    };
    // The two array cases fail on either side of the three fields: [] is too short and its message
    // names the struct and the count, while four elements are too many and the message gives just
    // the length found.
    const Case cases[] = {
        {R"({})", UnknownKeys::ignore, "missing field `name`"},
        {R"({"name":1})", UnknownKeys::ignore, "invalid type: integer `1`, expected a string"},
        {R"({"name":"a","size":-1})", UnknownKeys::ignore, "invalid value: integer `-1`, expected u64"},
        {R"({"name":"a","size":1.5})", UnknownKeys::ignore, "invalid type: floating point `1.5`, expected u64"},
        {R"({"name":"a","flag":null})", UnknownKeys::ignore, "invalid type: null, expected a boolean"},
        {R"({"name":null})", UnknownKeys::ignore, "invalid type: null, expected a string"},
        {R"({"name":"a","other":1})", UnknownKeys::refuse,
         "unknown field `other`, expected one of `name`, `size`, `flag`"},
        // Members are visited in key order: "flag" comes before "name".
        {R"({"name":5,"flag":"x"})", UnknownKeys::ignore, "invalid type: string \"x\", expected a boolean"},
        {R"("text")", UnknownKeys::ignore, "invalid type: string \"text\", expected struct Sample"},
        {R"([])", UnknownKeys::ignore, "invalid length 0, expected struct Sample with 3 elements"},
        {R"(["a",1,true,4])", UnknownKeys::ignore, "invalid length 4, expected fewer elements in array"},
        {R"({"name":[1]})", UnknownKeys::ignore, "invalid type: sequence, expected a string"},
        {R"({"name":{}})", UnknownKeys::ignore, "invalid type: map, expected a string"},
    };
    for (const auto& c : cases) {
        auto sample = read_sample(*parse_json(c.input), c.unknown);
        // Must stop the test on an unexpected success, because error() may not be called on a
        // result that holds a value.
        ASSERT_FALSE(sample) << c.input;
        EXPECT_EQ(sample.error(), c.error) << c.input;
    }
    // The same input is refused above with UnknownKeys::refuse; here the extra key is skipped.
    EXPECT_TRUE(read_sample(*parse_json(R"({"name":"a","other":1})"), UnknownKeys::ignore));
}

TEST(TypedValues, IntegerRangesAreChecked) {
    // This is 2^64 - 1, which fits an unsigned 64-bit integer but lies above the i64 maximum of
    // 9223372036854775807. The message must show the number as written, not wrapped to -1.
    EXPECT_EQ(read_i64(*parse_json("18446744073709551615")).error(),
              "invalid value: integer `18446744073709551615`, expected i64");
    EXPECT_EQ(*read_i64(*parse_json("-5")), -5);
    // One more than the i32 maximum, 2147483647.
    EXPECT_EQ(read_i32(*parse_json("2147483648")).error(), "invalid value: integer `2147483648`, expected i32");
    // The message is that of the failing element; it does not say at which index the element
    // stood.
    EXPECT_EQ(read_string_list(*parse_json(R"(["a",2])")).error(), "invalid type: integer `2`, expected a string");
}

}  // namespace
}  // namespace veltrane::core

namespace veltrane::core {
namespace {

// An optional field with a default may be left off the end of the array form;
// a plain optional field may not; a one-field record says "1 element".
TEST(RecordReader, ArrayFormLeavesOffOnlyFieldsWithDefaults) {
    std::optional<std::string> note;
    std::string name;
    const FieldSpec with_default[] = {
        field("name", Presence::required, name, read_string),
        field("note", Presence::optional_defaulted, note, read_string),
    };
    EXPECT_TRUE(read_record(*parse_json(R"(["a"])"), "Pair", with_default, UnknownKeys::refuse));
    EXPECT_TRUE(read_record(*parse_json(R"(["a",null])"), "Pair", with_default, UnknownKeys::refuse));
    // Neither accepted form may set note: the first leaves the element off, the second gives null.
    EXPECT_FALSE(note);

    const FieldSpec without_default[] = {
        field("name", Presence::required, name, read_string),
        field("note", Presence::optional, note, read_string),
    };
    // The input accepted above now fails, and the field's Presence is the one thing that differs
    // between the tables.
    EXPECT_EQ(read_record(*parse_json(R"(["a"])"), "Pair", without_default, UnknownKeys::refuse).error(),
              "invalid length 1, expected struct Pair with 2 elements");

    const FieldSpec single[] = {field("mode", Presence::required, name, read_string)};
    EXPECT_EQ(read_record(*parse_json("[]"), "Single", single, UnknownKeys::refuse).error(),
              "invalid length 0, expected struct Single with 1 element");
    // With a single known field the message drops the "one of" that the three-field case has.
    EXPECT_EQ(read_record(*parse_json(R"({"x":1})"), "Single", single, UnknownKeys::refuse).error(),
              "unknown field `x`, expected `mode`");
}

}  // namespace
}  // namespace veltrane::core
