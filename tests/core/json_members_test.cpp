/*
 * Each row's text is parsed once and every accessor is asked for the member "k", so all of them
 * are judged against the same shapes. A row states only what find_member, text_member and
 * member_is_true should answer; the expectations for the other accessors are worked out from
 * those.
 */
#include <gtest/gtest.h>

#include "core/json_members.hpp"

namespace veltrane::core {
namespace {

// Whatever shape a peer sends, each accessor answers "absent" unless the
// member is there with the right type.
TEST(JsonMembers, AnswerAbsentForEveryShapeButTheRightOne) {
    struct Case {
        const char* value;
        const char* text;  // text_member, or nullptr
        bool found;        // find_member
        bool is_true;      // member_is_true
    };
    const Case cases[] = {
        {R"({"k":"v"})", "v", true, false},
        {R"({"k":""})", "", true, false},
        {R"({"k":true})", nullptr, true, true},
        {R"({"k":false})", nullptr, true, false},
        {R"({"k":"true"})", "true", true, false},
        {R"({"k":null})", nullptr, true, false},
        {R"({"k":{"k":"v"}})", nullptr, true, false},
        {R"({"other":"v"})", nullptr, false, false},
        {R"(["k","v"])", nullptr, false, false},
        {R"("k")", nullptr, false, false},
        {"null", nullptr, false, false},
    };
    for (const Case& c : cases) {
        // Dereferenced without a check, so each row has to be valid JSON.
        const Json value = *parse_json(c.value);
        const Json* found = find_member(value, "k");
        EXPECT_EQ(found != nullptr, c.found) << c.value;
        // A member that holds null and an absent member both give null here; only the find_member
        // check above tells them apart.
        EXPECT_EQ(member_or_null(value, "k"), found != nullptr ? *found : Json(nullptr)) << c.value;
        const std::string* text = text_member(value, "k");
        // This has to end the test on a mismatch, because the next block dereferences text
        // whenever the row expects some.
        ASSERT_EQ(text != nullptr, c.text != nullptr) << c.value;
        if (c.text != nullptr) {
            EXPECT_EQ(*text, c.text) << c.value;
        }
        EXPECT_EQ(text_member_or_empty(value, "k"), c.text != nullptr ? c.text : "") << c.value;
        EXPECT_EQ(text_member_is(value, "k", "v"), c.text != nullptr && std::string(c.text) == "v") << c.value;
        EXPECT_EQ(member_is_true(value, "k"), c.is_true) << c.value;
    }
    EXPECT_EQ(*as_text(Json("x")), "x");
    EXPECT_EQ(as_text(Json(1)), nullptr);
}

}  // namespace
}  // namespace veltrane::core
