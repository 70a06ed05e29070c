// Messages reach the page as the JSON text of one list, the argument of a
// function body that never changes, and the page's end of the bridge hands
// each to its callback in the order sent.
#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "desktop/page_script.hpp"

namespace veltrane::desktop {
namespace {

TEST(PageDeliveriesJson, IsTheListOfHandlersAndMessagesInOrder) {
    const std::vector<std::vector<PageDelivery>> cases = {
        {{1, R"({"event":"runtime-event","id":7,"payload":{"kind":"stdout","text":"line\n"}})"}},
        {{9007199254740991ull, R"("a string with \"quotes\", ]); and \u2028")"}, {42, "[]"}, {3, "null"}},
        {{5, R"({"n":1})"}, {5, R"({"n":2})"}},
        {},
    };
    for (const auto& deliveries : cases) {
        const std::string text = page_deliveries_json(deliveries);
        const auto parsed = core::parse_json(text);
        ASSERT_TRUE(parsed.has_value()) << text;
        ASSERT_TRUE(parsed->is_array() && parsed->size() == deliveries.size()) << text;
        for (std::size_t i = 0; i < deliveries.size(); ++i) {
            const auto& item = (*parsed)[i];
            ASSERT_TRUE(item.is_array() && item.size() == 2) << text;
            EXPECT_EQ(item[0].get<std::uint64_t>(), deliveries[i].handler);
            EXPECT_EQ(item[1], core::parse_json(deliveries[i].message_json).value());
        }
    }
}

// The text crosses to the page as a string, which must be UTF-8: a stray
// byte costs the message that byte, not the whole delivery.
TEST(PageDeliveriesJson, ReplacesAStrayByteInAMessage) {
    const std::string text = page_deliveries_json({{1, "\"caf\xE9 au lait\""}, {2, "\"kept\""}});
    EXPECT_EQ(text, "[[1,\"caf\xEF\xBF\xBD au lait\"],[2,\"kept\"]]");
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
        ASSERT_EQ(thrown_, "");
    }
    void TearDown() override { g_object_unref(context_); }

    // Calls the delivery body with `text` as its argument, as the shell does.
    void receive(const std::string& text) {
        JSCValue* argument = jsc_value_new_string(context_, text.c_str());
        jsc_context_set_value(context_, kPageDeliveryArgument, argument);
        g_object_unref(argument);
        run(kPageDeliveryBody);
    }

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
    receive(page_deliveries_json({{1, R"({"n":1})"}, {2, R"("x")"}, {3, "0"}, {1, R"({"n":2})"}}));
    receive(page_deliveries_json({{2, "null"}}));
    EXPECT_EQ(thrown_, "");
    EXPECT_EQ(run("seen"), R"([["a",{"n":1}],["b","x"],["a",{"n":2}],["b",null]])");
}

TEST_F(PageBridge, ACallbackThatThrowsDoesNotKeepTheNextMessagesFromTheirs) {
    run(R"(var ipc = window.__VELTRANE_IPC__;
           var failing = ipc.callback((message) => { throw new Error("failed on " + message); });
           var kept = ipc.callback((message) => seen.push(message));)");
    receive(page_deliveries_json({{1, "1"}, {2, "2"}, {1, "3"}, {2, "4"}}));
    EXPECT_EQ(run("seen"), "[2,4]");
    EXPECT_EQ(thrown_, "failed on 1");
}

TEST_F(PageBridge, TextThatIsNotJsonHandsNothingOnAndSaysSo) {
    run(R"(var ipc = window.__VELTRANE_IPC__;
           var kept = ipc.callback((message) => seen.push(message));)");
    receive(R"([[1,"first"],[1,"cut short)");
    EXPECT_EQ(run("seen"), "[]");
    EXPECT_TRUE(thrown_.starts_with("A delivery from the shell is not JSON (")) << thrown_;
    EXPECT_NE(thrown_.find(R"([[1,"first"],[1,"cut short)"), std::string::npos) << thrown_;
}

}  // namespace
}  // namespace veltrane::desktop
