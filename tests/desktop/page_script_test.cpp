// Messages reach the page as one call whose only argument is JSON, the shape
// the engine reads as data instead of compiling it as a script, and the
// page's end of the bridge hands each to its callback in the order sent.
#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "desktop/page_script.hpp"

namespace veltrane::desktop {
namespace {

TEST(PageDeliveryScript, IsOneCallWithOneJsonArgument) {
    constexpr std::string_view kCall = "window.__VELTRANE_IPC__.receive(";
    const std::vector<std::vector<PageDelivery>> cases = {
        {{1, R"({"event":"runtime-event","id":7,"payload":{"kind":"stdout","text":"line\n"}})"}},
        {{9007199254740991ull, R"("a string with \"quotes\", ]); and \u2028")"}, {42, "[]"}, {3, "null"}},
        {{5, R"({"n":1})"}, {5, R"({"n":2})"}},
        {},
    };
    for (const auto& deliveries : cases) {
        const std::string script = page_delivery_script(deliveries);
        ASSERT_TRUE(script.starts_with(kCall)) << script;
        ASSERT_TRUE(script.ends_with(");")) << script;
        const std::string argument = script.substr(kCall.size(), script.size() - kCall.size() - 2);
        const auto parsed = core::parse_json(argument);
        ASSERT_TRUE(parsed.has_value()) << script;
        ASSERT_TRUE(parsed->is_array() && parsed->size() == deliveries.size()) << script;
        for (std::size_t i = 0; i < deliveries.size(); ++i) {
            const auto& item = (*parsed)[i];
            ASSERT_TRUE(item.is_array() && item.size() == 2) << script;
            EXPECT_EQ(item[0].get<std::uint64_t>(), deliveries[i].handler);
            EXPECT_EQ(item[1], core::parse_json(deliveries[i].message_json).value());
        }
    }
}

// Runs the page's end of the bridge in a bare engine, with just enough of a
// window for it to start.
class PageBridge : public ::testing::Test {
protected:
    void SetUp() override {
        context_ = jsc_context_new();
        run(R"(var window = globalThis;
               window.fetch = function () {};
               var Response = function () {};
               Response.prototype.json = function () {};
               Response.prototype.text = function () {};
               var seen = [];)");
        run(page_bridge_script("ipc://localhost/", "key"));
    }
    void TearDown() override { g_object_unref(context_); }

    std::string run(std::string_view script) {
        JSCValue* value = jsc_context_evaluate(context_, script.data(), static_cast<gssize>(script.size()));
        if (JSCException* exception = jsc_context_get_exception(context_)) {
            thrown_ = jsc_exception_get_message(exception);
            jsc_context_clear_exception(context_);
        }
        char* text = jsc_value_to_json(value, 0);
        std::string result = text != nullptr ? text : "";
        g_free(text);
        g_object_unref(value);
        return result;
    }

    JSCContext* context_ = nullptr;
    std::string thrown_;
};

TEST_F(PageBridge, HandsEachMessageOfADeliveryToItsCallbackInOrder) {
    run(R"(var ipc = window.__VELTRANE_IPC__;
           var a = ipc.callback((message) => seen.push(["a", message]));
           var b = ipc.callback((message) => seen.push(["b", message]));
           var gone = ipc.callback(() => seen.push(["gone"]));
           ipc.unregister(gone);)");
    run(page_delivery_script({{1, R"({"n":1})"}, {2, R"("x")"}, {3, "0"}, {1, R"({"n":2})"}}));
    run(page_delivery_script({{2, "null"}}));
    EXPECT_EQ(thrown_, "");
    EXPECT_EQ(run("seen"), R"([["a",{"n":1}],["b","x"],["a",{"n":2}],["b",null]])");
}

TEST_F(PageBridge, ACallbackThatThrowsDoesNotKeepTheNextMessagesFromTheirs) {
    run(R"(var ipc = window.__VELTRANE_IPC__;
           var failing = ipc.callback((message) => { throw new Error("failed on " + message); });
           var kept = ipc.callback((message) => seen.push(message));)");
    run(page_delivery_script({{1, "1"}, {2, "2"}, {1, "3"}, {2, "4"}}));
    EXPECT_EQ(run("seen"), "[2,4]");
    EXPECT_EQ(thrown_, "failed on 1");
}

}  // namespace
}  // namespace veltrane::desktop
