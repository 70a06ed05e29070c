// A message reaches the page as one call whose only argument is JSON, the
// shape the engine reads as data instead of compiling it as a script.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/json.hpp"
#include "desktop/page_script.hpp"

namespace veltrane::desktop {
namespace {

TEST(PageDeliveryScript, IsOneCallWithOneJsonArgument) {
    constexpr std::string_view kCall = "window.__VELTRANE_IPC__.receive(";
    const struct {
        std::uint64_t handler;
        std::string message;
    } cases[] = {
        {1, R"({"event":"runtime-event","id":7,"payload":{"kind":"stdout","text":"line\n"}})"},
        {9007199254740991ull, R"("a string with \"quotes\", ); and \u2028")"},
        {42, "[]"},
        {3, "null"},
    };
    for (const auto& [handler, message] : cases) {
        const std::string script = page_delivery_script(handler, message);
        ASSERT_TRUE(script.starts_with(kCall)) << script;
        ASSERT_TRUE(script.ends_with(");")) << script;
        const std::string argument = script.substr(kCall.size(), script.size() - kCall.size() - 2);
        const auto parsed = core::parse_json(argument);
        ASSERT_TRUE(parsed.has_value()) << script;
        ASSERT_TRUE(parsed->is_array() && parsed->size() == 2) << script;
        EXPECT_EQ((*parsed)[0].get<std::uint64_t>(), handler);
        EXPECT_EQ((*parsed)[1], core::parse_json(message).value());
    }
}

}  // namespace
}  // namespace veltrane::desktop
