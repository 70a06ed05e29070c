// The Claude Code connection against the real Claude Code (the pinned npm
// package in tests/peers/claude), answering from a stand-in model endpoint
// on loopback. The tool runs with a temporary HOME and CLAUDE_CONFIG_DIR and
// with every call it would make besides the model's turned off.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "peers/loopback_server.hpp"
#include "runtime/agent_desk.hpp"
#include "runtime/claude/claude_launch_arguments.hpp"
#include "runtime/claude/claude_peer_fixture.hpp"

namespace veltrane::testing {
using namespace ::veltrane::runtime;
using namespace ::veltrane::runtime::claude;
namespace {

using testing::AgentDesk;

const std::filesystem::path kClaudeFolder = std::filesystem::path(VELTRANE_TEST_DIR) / "peers" / "claude";
constexpr auto kClaudeToolWait = 90s;

std::filesystem::path claude_program() {
    return kClaudeFolder / "node_modules" / "@anthropic-ai" / "claude-code" / "bin" / "claude.exe";
}

class ClaudePeer : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(claude_program())) {
            GTEST_SKIP() << "The Claude Code peer is not installed (" << claude_program().string()
                         << "); scripts/setup installs it with npm ci in tests/peers/claude";
        }
        model_ = std::make_unique<veltrane::testing::LoopbackServer>(kClaudeFolder / "model_server.mjs", kClaudeToolWait);
        std::filesystem::create_directories(work_dir());
    }

    std::filesystem::path work_dir() const { return home_.path() / "work"; }

    StartRequest request(std::string prompt, std::optional<std::string> mode) const {
        StartRequest request = claude_request(std::move(prompt));
        request.directory = work_dir().string();
        request.runtime.executable = claude_program().string();
        if (mode) {
            request.runtime.permissions = RuntimePermissions{};
            request.runtime.permissions->set(ClaudePermissions{}).mode = *mode;
        }
        return request;
    }

    // The tool's environment: its own home and configuration, the stand-in
    // model, and every call besides the model's turned off.
    std::map<std::string, std::string> tool_environment() const {
        const std::string home = home_.path().string();
        return {
            {"HOME", home},
            {"CLAUDE_CONFIG_DIR", home + "/config"},
            {"ANTHROPIC_BASE_URL", "http://127.0.0.1:" + std::to_string(model_->port())},
            {"ANTHROPIC_API_KEY", "sk-stand-in"},
            {"DISABLE_AUTOUPDATER", "1"},
            {"DISABLE_TELEMETRY", "1"},
            {"DISABLE_ERROR_REPORTING", "1"},
            {"DISABLE_NON_ESSENTIAL_MODEL_CALLS", "1"},
            {"CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", "1"},
            // Tests run as root in CI, where Claude Code refuses to skip
            // permission checks unless it is told it runs in a sandbox.
            {"IS_SANDBOX", "1"},
            {"NO_COLOR", "1"},
        };
    }

    // Claude Code as a member's runtime, in a tool approval mode.
    static Json claude_runtime(const std::string& mode) {
        return Json{{"id", "claude"},       {"name", "Claude Code"}, {"executable", claude_program().string()},
                    {"adapter", "claude"},  {"enabled", true},       {"args", Json::array()},
                    {"permissions", {{"claude", {{"mode", mode}}}}}};
    }

    // Claude Code started as the run manager starts it, with its launch arguments.
    std::unique_ptr<ClaudeChild> start(const StartRequest& first_turn) {
        auto arguments = claude_launch_arguments(first_turn);
        if (!arguments) throw std::runtime_error(arguments.error());
        core::SpawnOptions options;
        options.program = claude_program().string();
        options.args = std::move(*arguments);
        options.working_directory = work_dir().string();
        for (const auto& [name, value] : tool_environment()) options.set_env(name, value);
        return std::make_unique<ClaudeChild>(std::move(options), first_turn);
    }

    // The text of every assistant message among `output`, joined.
    static std::string assistant_text(const std::vector<Json>& output) {
        std::string text;
        for (const Json& line : output) {
            if (!has_type(line, "assistant")) continue;
            for (const Json& block : line["message"]["content"]) {
                if (block.value("type", "") == "text") text += block.value("text", "") + "\n";
            }
        }
        return text;
    }

    static NativeTurnOutcome wait_outcome(ClaudeChild& claude) {
        NativeTurnOutcome outcome;
        EXPECT_TRUE(claude.wait_until([&] {
            outcome = claude.connection().poll_outcome();
            return !ClaudeConnection::running(outcome);
        }));
        return outcome;
    }

    veltrane::testing::TempDir home_;
    std::unique_ptr<veltrane::testing::LoopbackServer> model_;  // the stand-in model endpoint
};

TEST_F(ClaudePeer, InitializesAndAnswersInEveryPermissionMode) {
    const std::optional<std::string> modes[] = {std::nullopt, "inherit",  "manual",           "plan",
                                                "acceptEdits", "dontAsk", "bypassPermissions"};
    for (const auto& mode : modes) {
        SCOPED_TRACE(mode.value_or("no profile"));
        auto claude = start(request("Say hello", mode));
        EXPECT_EQ(wait_outcome(*claude), NativeTurnOutcome(TurnCompleted{}));
        EXPECT_EQ(claude->output_of_type("runtime.capabilities").at(0)["approvals"], mode != "plan");
        EXPECT_NE(assistant_text(claude->output()).find("Stand-in reply"), std::string::npos);
        EXPECT_FALSE(claude->output_of_type("system").empty()) << "the session's system message passes through";
    }
}

// The full turn as the page drives it, through the command table: the
// tool's permission request reaches the runtime-event stream and is
// allowed there, a follow-up added during the turn is answered in it, and
// a second turn goes to the same Claude Code process and conversation.
TEST_F(ClaudePeer, AToolPermissionAFollowUpAndASecondTurnThroughTheCommandTable) {
    AgentDesk desk(tool_environment(), {}, kClaudeToolWait);
    const Json runtime = claude_runtime("manual");
    const auto marker = desk.work().path() / "veltrane-peer-tool.txt";

    desk.start(desk.request("r1", "m1", "[use-tool] Create the marker file", runtime));
    const auto asked = desk.output_of_type("r1", "m1", "runtime.permission_requested");
    ASSERT_TRUE(asked);
    EXPECT_EQ((*asked)["toolCall"]["title"], "Bash");
    EXPECT_EQ((*asked)["toolCall"]["rawInput"]["command"], "touch veltrane-peer-tool.txt && echo veltrane-peer-tool");
    EXPECT_FALSE(std::filesystem::exists(marker)) << "nothing ran before the answer";

    // Added input while the tool waits; Claude Code folds it into this turn.
    EXPECT_EQ(desk.steer("r1", "m1", "[follow-up] What did the tool print?"), "ok");
    EXPECT_EQ(desk.respond("r1", "m1", (*asked)["requestId"], "allow_once"), "ok");
    EXPECT_EQ(desk.outcome("r1"), "completed: Native Agent turn completed");
    EXPECT_TRUE(std::filesystem::exists(marker));
    const std::string answered = assistant_text(desk.outputs("r1", "m1"));
    EXPECT_NE(answered.find("Tool finished: veltrane-peer-tool"), std::string::npos) << answered;
    EXPECT_NE(answered.find("Follow-up seen: [follow-up] What did the tool print?"), std::string::npos) << answered;

    desk.start(desk.request("r2", "m1", "[follow-up] And now?", runtime));
    EXPECT_EQ(desk.event_text("r2", "m1", "started"), "Claude Code native session continued");
    EXPECT_EQ(desk.outcome("r2"), "completed: Native Agent turn completed");
    EXPECT_NE(assistant_text(desk.outputs("r2", "m1")).find("Follow-up seen: [follow-up] And now? (same conversation)"),
              std::string::npos);
}

// Run as root, Claude Code refuses the bypass mode (the default) in words
// of its own that name a flag the person never set: the turn fails at once,
// and its standard error carries the words the page turns into advice.
TEST_F(ClaudePeer, AsRootTheBypassModeFailsTheTurnWithTheToolsReason) {
    if (::geteuid() != 0) GTEST_SKIP() << "Claude Code refuses the bypass mode only to root";
    auto environment = tool_environment();
    environment.erase("IS_SANDBOX");
    AgentDesk desk(environment, {}, kClaudeToolWait);
    const Json runtime = claude_runtime("bypassPermissions");
    desk.start(desk.request("r1", "m1", "Say hello", runtime));
    EXPECT_EQ(desk.outcome("r1").rfind("failed: ", 0), 0u) << desk.outcome("r1");
    const Json* refusal = desk.event("r1", "m1", [](const Json& event) {
        return event.value("kind", "") == "stderr" &&
               event.value("text", "").find("cannot be used with root/sudo privileges") != std::string::npos;
    });
    EXPECT_NE(refusal, nullptr);
}

}  // namespace
}  // namespace veltrane::testing
