// Kimi turns end to end through the command runner, against the ACP agent
// built on the protocol's SDK (tests/peers/acp), started as `kimi acp`. It
// logs every message we send with what the protocol's schema found wrong.
#include <gtest/gtest.h>

#include <filesystem>

#include "runtime/agent_desk.hpp"
#include "runtime/native_test_support.hpp"
#include "support/test_support.hpp"

namespace veltrane::runtime {
namespace {

using core::Json;
using testing::AgentDesk;

// Runs two turns of one member through AgentDesk against a live agent process, from the start
// event through a permission answer to the outcome. The first turn allows the permission and the
// second rejects it. The desk lives in an inner scope, so the agent has been shut down by the time
// its log is checked for schema findings and message order. The fixture skips the test when the
// agent's SDK is not installed.
const std::filesystem::path kPeerFolder = std::filesystem::path(VELTRANE_TEST_DIR) / "peers" / "acp";

// Both turns must describe the runtime alike, so they share this function. Manual mode is what
// makes the agent's permission request wait for desk.respond().
Json kimi_runtime() {
    return Json{{"id", "kimi"},
                {"name", "Kimi"},
                {"executable", (kPeerFolder / "kimi").string()},
                {"adapter", "kimi"},
                {"enabled", true},
                {"args", Json::array()},
                {"permissions", {{"kimi", {{"mode", "manual"}}}}}};
}

// The agent's text chunks in the turn's output, in order.
std::vector<std::string> agent_texts(const AgentDesk& desk, const std::string& run) {
    std::vector<std::string> texts;
    for (const Json& line : desk.outputs(run, "m1")) {
        // The left test guards the right one: "update" is read from a constant object, where a
        // missing key is not allowed.
        if (line.value("type", "") == "kimi.acp.update" && line["update"].value("sessionUpdate", "") == "agent_message_chunk") {
            texts.push_back(line["update"]["content"]["text"]);
        }
    }
    return texts;
}

class KimiCmd : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(kPeerFolder / "node_modules" / "@agentclientprotocol" / "sdk")) {
            GTEST_SKIP() << "The ACP SDK peer is not installed; scripts/setup installs it with npm ci in "
                         << kPeerFolder.string();
        }
    }
    // The fixture is made anew for each test, so a log never holds messages of another one.
    veltrane::testing::TempDir logs;
};

TEST_F(KimiCmd, ATurnWithAPermissionAnsweredRefusesSteeringAndTheConnectionIsReused) {
    const auto log = logs.path() / "peer.log";
    {
        // Node and the schema compiler start slowly on a busy machine.
        AgentDesk desk({{"VELTRANE_ACP_PEER_LOG", log.string()}}, {}, std::chrono::minutes(2));
        desk.start(desk.request("r1", "m1", "Fix the bug", kimi_runtime()));
        EXPECT_EQ(desk.event_text("r1", "m1", "started"), "Kimi native connection started");
        const auto asked = desk.output_of_type("r1", "m1", "runtime.permission_requested");
        ASSERT_TRUE(asked);
        EXPECT_EQ((*asked)["toolCall"]["title"], "Write notes.txt");
        // Sent before the permission is answered, while the prompt is surely still active. The
        // refusal must not disturb the turn, which completes below.
        EXPECT_EQ(desk.steer("r1", "m1", "and the docs"),
                  "Kimi ACP v1 does not support appending input to an active prompt; stop or wait for this turn");
        EXPECT_EQ(desk.respond("r1", "m1", (*asked)["requestId"], "once"), "ok");
        EXPECT_EQ(desk.outcome("r1"), "completed: Native Agent turn completed");
        EXPECT_EQ(agent_texts(desk, "r1"), (std::vector<std::string>{"peer heard: Fix the bug", "permission: once"}));

        desk.start(desk.request("r2", "m1", "Now the tests", kimi_runtime()));
        // "continued" shows that the second run took over the open connection; the single
        // initialize and session/new in the log confirm it.
        EXPECT_EQ(desk.event_text("r2", "m1", "started"), "Kimi native session continued");
        const auto again = desk.output_of_type("r2", "m1", "runtime.permission_requested");
        ASSERT_TRUE(again);
        EXPECT_EQ(desk.respond("r2", "m1", (*again)["requestId"], "no"), "ok");
        EXPECT_EQ(desk.outcome("r2"), "completed: Native Agent turn completed");
        // Outputs are kept by run, so the first turn's texts do not appear again.
        EXPECT_EQ(agent_texts(desk, "r2"), (std::vector<std::string>{"peer heard: Now the tests", "permission: no"}));
    }
    // One conversation throughout, every message valid under the schema.
    std::vector<std::string> methods;
    for (const Json& entry : testing::parse_output_lines(veltrane::testing::read_file(log))) {
        EXPECT_EQ(entry["errors"], Json::array()) << entry.dump();
        // Messages without a method are our answers to permission requests, one in each turn.
        methods.push_back(entry["message"].value("method", "(answer)"));
    }
    EXPECT_EQ(methods, (std::vector<std::string>{"initialize", "session/new", "session/set_mode", "session/prompt",
                                                 "(answer)", "session/prompt", "(answer)", "session/close"}));
}

}  // namespace
}  // namespace veltrane::runtime
