// The bridge between the page and the command table: who may call, how a
// call is routed, and what the page receives back.
#include <gtest/gtest.h>

#include <optional>

#include "shell/bridge/channel.hpp"
#include "shell/bridge/event_hub.hpp"
#include "shell/bridge/ipc_bridge.hpp"

namespace veltrane::shell {
namespace {

using core::Json;

constexpr std::string_view kOrigin = "veltrane://localhost";
constexpr std::string_view kKey = "secret-key";

// This is the baseline head that passes every check, with the page's own origin, the right key,
// POST, JSON content and the window "main". Tests alter single fields of a copy, so a changed
// outcome can be put down to the altered field.
IpcRequestHead page_request(std::string path) {
    return {"POST", std::move(path), std::string(kOrigin), std::string(kKey), "application/json", "main"};
}

// The first row is the control and must be let through, which is written as an empty status. Each
// other row differs from it in one field. Both foreign-origin rows still carry the right key, so
// the key alone does not open the bridge. A wrong method gets 405 where the origin and key rows
// get 403.
TEST(IpcRefusal, OnlyTheOwnPagesTopFrameMayCall) {
    struct Case {
        std::string name;
        IpcRequestHead head;
        std::optional<int> status;
    };
    // Builds a fresh head for each row, so one row's change cannot leak into the next.
    auto with = [](auto change) {
        IpcRequestHead head = page_request("/storage_info");
        change(head);
        return head;
    };
    const Case cases[] = {
        {"own page", page_request("/storage_info"), std::nullopt},
        {"foreign origin", with([](auto& h) { h.origin = "http://127.0.0.1:8000"; }), 403},
        {"opaque origin", with([](auto& h) { h.origin = "null"; }), 403},
        {"no origin", with([](auto& h) { h.origin.reset(); }), 403},
        {"subframe without the key", with([](auto& h) { h.invoke_key.reset(); }), 403},
        {"wrong key", with([](auto& h) { h.invoke_key = "guess"; }), 403},
        {"foreign origin with the key", with([](auto& h) { h.origin = "https://example.com"; }), 403},
        {"not a POST", with([](auto& h) { h.method = "GET"; }), 405},
    };
    for (const auto& c : cases) {
        auto refusal = refuse_foreign_request(c.head, kOrigin, kKey);
        // A request that is let through yields no refusal. It is mapped to nullopt here so that it
        // compares equal to the control row's empty status.
        EXPECT_EQ(refusal ? std::optional(refusal->status) : std::nullopt, c.status) << c.name;
    }
}

// Notes every call before deciding on it, so the list shows what the bridge let through to the
// host, including calls the host then turns down.
class RecordingPlugins : public PluginHost {
public:
    bool call(const PluginCall& call, const Responder& responder) override {
        calls.push_back(call.name);
        // Returning false tells the bridge that this host has no such command, and the bridge then
        // writes the answer itself. When true is returned, the responder has already been
        // resolved, because the fixture looks for the answer as soon as route() returns.
        if (call.module != "window" || call.command != "set_theme") return false;
        responder.resolve(Json(nullptr));
        return true;
    }
    std::vector<std::string> calls;
};

// Sends a request along the bridge's whole path. The head and body are read into a call, the call
// is routed, and it ends at the command table, the plugin host or the event hub. The two lambdas
// given to the hub and the bridge record what arrives, so tests can check both the page's answer
// and what happened behind it.
class IpcBridgeTest : public ::testing::Test {
protected:
    IpcBridgeTest()
        : config(*read_app_config(embedded_app_config_text())),
          events([this](const std::string& window, std::uint64_t handler, std::string message) {
              // Flattens a delivery into one line of window, handler number and message, such as
              // "main 4 {...}", so whole sequences compare as plain strings.
              delivered.push_back(window + " " + std::to_string(handler) + " " + message);
          }),
          bridge(config, events, plugins, [this](CommandCall call) {
              // The call is moved into the list first and then answered through the stored copy,
              // since the parameter no longer holds its responder after the move.
              dispatched.push_back(std::move(call));
              dispatched.back().responder.resolve(Json("ran"));
          }) {}

    IpcResponse call(IpcRequestHead head, std::string body) {
        std::optional<IpcResponse> answer;
        auto read = read_ipc_call(head, std::move(body));
        // A call that cannot be read already carries its finished response as the error, so it
        // never gets to the router.
        if (!read) return read.error();
        bridge.route(std::move(*read), [&](IpcResponse response) {
            // Exactly one answer is required. This catches a second one, and the check after
            // routing catches a missing one.
            EXPECT_FALSE(answer) << "answered twice";
            answer = std::move(response);
        });
        EXPECT_TRUE(answer) << "not answered";
        // Status 0 stands for no answer, so a failed expectation does not go on to read an empty
        // optional.
        return answer.value_or(IpcResponse{0, "", ""});
    }

    // Members are initialized in this order, whatever the constructor's list says. The config,
    // plugins and hub must exist before the bridge that is given them, and each recording list
    // before the object whose callback fills it.
    AppConfig config;
    RecordingPlugins plugins;
    std::vector<std::string> delivered;
    EventHub events;
    std::vector<CommandCall> dispatched;
    IpcBridge bridge;
};

TEST_F(IpcBridgeTest, HandsApplicationCommandsToTheTable) {
    auto head = page_request("/load_task_event_page");
    // The key taskId appears twice on purpose. The last value wins, so the table sees "u" and not
    // "t".
    const IpcResponse response = call(head, R"({"taskId":"t","after":1,"taskId":"u"})");
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.content_type, "application/json");
    EXPECT_EQ(response.body, R"("ran")");
    ASSERT_EQ(dispatched.size(), 1u);
    EXPECT_EQ(dispatched[0].name, "load_task_event_page");
    EXPECT_EQ(std::get<Json>(dispatched[0].payload), Json::parse(R"({"after":1,"taskId":"u"})"));
    EXPECT_EQ(dispatched[0].window_label, "main");

    // The escape %20 is decoded to a space and the letter case is kept. An empty body reaches the
    // command as an empty object, not as null.
    call(page_request("/LOAD%20STATE"), "");
    EXPECT_EQ(dispatched[1].name, "LOAD STATE");
    EXPECT_EQ(std::get<Json>(dispatched[1].payload), Json::object());

    // With this content type the body is not parsed as JSON but handed on as raw bytes. The length
    // of 3 is given explicitly because the first byte is NUL, which would otherwise end the string
    // at once.
    head.content_type = "application/octet-stream";
    call(head, std::string("\0\1\2", 3));
    EXPECT_EQ(std::get<RawBytes>(dispatched[2].payload).bytes, std::string("\0\1\2", 3));
}

TEST_F(IpcBridgeTest, RefusesWhatCannotBeACall) {
    struct Case {
        std::string path;
        std::string body;
        int status;
        std::string answer;
    };
    // The first two paths yield no name: one is empty after the slash, the other has an invalid
    // percent escape. The other two have a name but a broken body. The cut-off text is 9
    // characters long, hence column 9, and the 128th nested bracket is the one that exceeds the
    // depth limit. Those two messages are JSON strings, so their quotes belong to the expected
    // body.
    const Case cases[] = {
        {"/", "", 400, "The request does not name a command."},
        {"/bad%zzname", "", 400, "The request does not name a command."},
        {"/save_state", "{\"state\":", 400, "\"invalid payload for command save_state: EOF while parsing a value at line 1 column 9\""},
        {"/save_state", std::string(128, '[') + std::string(128, ']'), 400,
         "\"invalid payload for command save_state: recursion limit exceeded at line 1 column 128\""},
    };
    for (const auto& c : cases) {
        const IpcResponse response = call(page_request(c.path), c.body);
        EXPECT_EQ(response.status, c.status) << c.path;
        EXPECT_EQ(response.body, c.answer) << c.path;
    }
    EXPECT_TRUE(dispatched.empty());
}

TEST_F(IpcBridgeTest, HalfACharacterFromThePageIsKeptAsTheReplacementCharacter) {
    // A field holding a lone half, inside a deferred task of a save and outside it;
    // a whole character written as its two escapes stays whole.
    const std::string body =
        R"({"state":{"settings":{"args":["--verbose","\ud83d"]},)"
        R"("tasks":[{"id":"t","title":"a \udc00 b \ud83d\ude00"}]}})";
    ASSERT_EQ(call(page_request("/save_state_delta"), body).status, 200);
    ASSERT_EQ(dispatched.size(), 1u);
    Json payload = std::get<Json>(dispatched[0].payload);
    // Tasks may arrive as deferred values, so they are expanded in a copy of the payload before
    // the title is read.
    core::expand_deferred_values(payload);
    EXPECT_EQ(payload["state"]["settings"]["args"], Json::parse(R"(["--verbose","\ufffd"])"));
    EXPECT_EQ(payload["state"]["tasks"][0]["title"], "a \xEF\xBF\xBD b \xF0\x9F\x98\x80");
}

TEST_F(IpcBridgeTest, ShellCommandsPassOnlyThroughTheirAllowedList) {
    struct Case {
        std::string name;
        std::string window;
        int status;
        std::string body;
    };
    // Permission hangs on both command and window: set_theme passes where set_size of the same
    // module does not, and set_theme itself is refused for the window "other". The tray command
    // passes the list but the host returns false, which gives a different message.
    const Case cases[] = {
        {"plugin:window|set_theme", "main", 200, "null"},
        {"plugin:window|set_size", "main", 400, R"("Command plugin:window|set_size not allowed by ACL")"},
        {"plugin:dialog|message", "main", 400, R"("Command plugin:dialog|message not allowed by ACL")"},
        {"plugin:updater|check", "main", 400, R"("Command plugin:updater|check not allowed by ACL")"},
        {"plugin:window|set_theme", "other", 400, R"("Command plugin:window|set_theme not allowed by ACL")"},
        {"plugin:tray|new", "main", 400, R"("Command plugin:tray|new is not supported on this platform")"},
    };
    for (const auto& c : cases) {
        auto head = page_request("/" + c.name);
        head.window_label = c.window;
        const IpcResponse response = call(head, R"({"theme":"dark"})");
        EXPECT_EQ(response.status, c.status) << c.name;
        EXPECT_EQ(response.body, c.body) << c.name;
    }
    // The four calls refused by the list never reached the host. The tray call did, which shows
    // that the list is consulted first.
    EXPECT_EQ(plugins.calls, (std::vector<std::string>{"plugin:window|set_theme", "plugin:tray|new"}));
    EXPECT_TRUE(dispatched.empty());
}

TEST_F(IpcBridgeTest, EventsReachTheirListenersInOrderUntilUnlistened) {
    const IpcResponse listened = call(page_request("/plugin:event%7Clisten"), R"({"event":"runtime-event","handler":4})");
    ASSERT_EQ(listened.status, 200);
    // The answer's body is the listener's id as JSON text, so it can be spliced unchanged into the
    // unlisten request and the expected messages.
    const std::string id = listened.body;
    // This second listener must stay silent, because its event is never emitted. It also outlives
    // the unlisten below, so forget_window has something left to remove.
    call(page_request("/plugin:event%7Clisten"), R"({"event":"other","handler":5})");

    events.emit("runtime-event", R"({"n":1})");
    events.emit("runtime-event", R"({"n":2})");
    call(page_request("/plugin:event%7Cunlisten"), R"({"event":"runtime-event","eventId":)" + id + "}");
    events.emit("runtime-event", R"({"n":3})");

    EXPECT_EQ(delivered, (std::vector<std::string>{
                             "main 4 {\"event\":\"runtime-event\",\"id\":" + id + ",\"payload\":{\"n\":1}}",
                             "main 4 {\"event\":\"runtime-event\",\"id\":" + id + ",\"payload\":{\"n\":2}}",
                         }));
    EXPECT_EQ(call(page_request("/plugin:event%7Clisten"), R"({"event":"bad name","handler":1})").status, 400);
    events.forget_window("main");
    EXPECT_EQ(events.listener_count(), 0u);
}

TEST(IpcResponses, CarryValuesBytesAndRejections) {
    EXPECT_EQ(ipc_response_for({Reply::Kind::ok, "{\"a\":1}"}).status, 200);
    // The explicit length keeps the trailing NUL, which shows that bytes pass through uncut.
    const IpcResponse bytes = ipc_response_for({Reply::Kind::bytes, std::string("%PDF\0", 5)});
    EXPECT_EQ(std::tuple(bytes.status, bytes.content_type, bytes.body),
              std::tuple(200, std::string("application/octet-stream"), std::string("%PDF\0", 5)));
    const IpcResponse error = ipc_response_for({Reply::Kind::error, R"({"error":"image_not_found"})"});
    EXPECT_EQ(std::tuple(error.status, error.content_type), std::tuple(400, std::string("application/json")));
}

// Messages are numbered from 0, and the closing message takes the next number, here 2, so the
// receiver can tell how many came before it. After that, neither a send nor a second close
// produces anything.
TEST(Channels, NumberMessagesAndEndOnce) {
    std::vector<std::string> sent;
    const Channel channel(9, [&](std::uint64_t id, std::string message) { sent.push_back(std::to_string(id) + " " + message); });
    channel.send(Json{{"event", "Started"}});
    channel.send(Json("x"));
    channel.close();
    channel.send(Json("late"));
    channel.close();
    EXPECT_EQ(sent, (std::vector<std::string>{R"(9 {"index":0,"message":{"event":"Started"}})",
                                              R"(9 {"index":1,"message":"x"})", R"(9 {"end":true,"index":2})"}));
    EXPECT_EQ(read_channel_reference(Json::parse(R"({"channel":3})")), 3u);
    // A reference must be an object with a non-negative channel number. A negative one is refused,
    // and so is a bare number.
    EXPECT_FALSE(read_channel_reference(Json::parse(R"({"channel":-1})")));
    EXPECT_EQ(read_channel_reference(Json(5)).error(), "invalid type: integer `5`, expected a channel reference");
}

}  // namespace
}  // namespace veltrane::shell
