// The Codex connection against the real Codex tool (the pinned npm package
// of tests/peers/codex), with a stand-in model service of ours on loopback
// configured as a custom model provider in a temporary CODEX_HOME. Nothing
// here reaches the internet: every update check, telemetry and plugin
// feature the tool has is switched off in that configuration.
#include <gtest/gtest.h>

#include <filesystem>

#include "peers/loopback_server.hpp"
#include "runtime/agent_desk.hpp"
#include "runtime/codex/codex_launch_arguments.hpp"
#include "runtime/codex/codex_peer_fixture.hpp"

namespace veltrane::testing {
using namespace ::veltrane::runtime;
using namespace ::veltrane::runtime::codex;
namespace {

using core::Json;
using ::veltrane::testing::TempDir;
using ::veltrane::testing::write_file;

const std::filesystem::path kPeerDir = std::filesystem::path(VELTRANE_TEST_DIR) / "peers" / "codex";
const std::filesystem::path kCodex = kPeerDir / "node_modules" / ".bin" / "codex";
// A real tool on a busy machine takes its time; these only bound a hang.
constexpr std::chrono::seconds kCodexToolWait{120};

// CODEX_HOME's configuration: our provider, and nothing that goes online.
std::string codex_config(int port) {
    return "model = \"stand-in\"\n"
           "model_provider = \"stand_in\"\n"
           "check_for_update_on_startup = false\n\n"
           "[analytics]\nenabled = false\n\n"
           "[feedback]\nenabled = false\n\n"
           "[otel]\nexporter = \"none\"\n\n"
           "[model_providers.stand_in]\n"
           "name = \"Stand-in\"\n"
           "base_url = \"http://127.0.0.1:" + std::to_string(port) + "/v1\"\n"
           "wire_api = \"responses\"\n"
           "request_max_retries = 0\n"
           "stream_max_retries = 0\n\n"
           "[features]\n"
           "plugins = false\nremote_plugin = false\nplugin_sharing = false\napps = false\n"
           "in_app_updates = false\ntool_suggest = false\napi_key_model_discovery = false\n"
           "unbounded_connection_retries = false\nshell_snapshot = false\n";
}

class CodexToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(kCodex)) {
            GTEST_SKIP() << "The Codex tool is not installed (scripts/setup installs it into " << kPeerDir.string()
                         << "); the real-tool tests are skipped.";
        }
        model_ = std::make_unique<::veltrane::testing::LoopbackServer>(kPeerDir / "stand_in_model.js", kCodexToolWait);
        std::filesystem::create_directories(home_.path() / "codex");
        write_file(home_.path() / "codex" / "config.toml", codex_config(model_->port()));
    }

    // The tool started as the run manager starts it, with the launch
    // arguments of the request, in the request's working directory.
    std::unique_ptr<CodexPeer> start(const StartRequest& request) {
        auto arguments = codex_launch_arguments(request);
        EXPECT_TRUE(arguments) << (arguments ? "" : arguments.error());
        return std::make_unique<CodexPeer>(request, [&](const std::filesystem::path&) {
            return PeerCommand{kCodex.string(),
                               arguments.value_or(ArgumentList{}),
                               {{"CODEX_HOME", (home_.path() / "codex").string()},
                                {"HOME", home_.path().string()},
                                {"NO_COLOR", "1"}},
                               request.directory};
        });
    }

    TempDir home_;
    TempDir work_;
    std::unique_ptr<::veltrane::testing::LoopbackServer> model_;  // the stand-in model endpoint
};

struct ProfileCase {
    std::string name;
    std::string patch;
};
void PrintTo(const ProfileCase& profile, std::ostream* out) { *out << profile.name; }

class CodexToolProfileTest : public CodexToolTest, public ::testing::WithParamInterface<ProfileCase> {};

TEST_P(CodexToolProfileTest, HandshakeThreadStartAndATurnPerPermissionProfile) {
    std::filesystem::create_directories(work_.path() / "extra");
    std::string patch = GetParam().patch;
    for (std::size_t at; (at = patch.find("$EXTRA")) != std::string::npos;) {
        patch.replace(at, 6, (work_.path() / "extra").string());
    }
    auto peer = start(codex_request(work_.path(), patch));
    EXPECT_EQ(describe(peer->wait_outcome(kCodexToolWait)), "completed");

    const auto ready = peer->lines_of(0, "codex.app_server.thread_ready");
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_EQ(ready[0]["model"], "stand-in");
    EXPECT_EQ(ready[0]["modelProvider"], "stand_in");
    const auto completed = peer->lines_of(0, "item.completed");
    ASSERT_FALSE(completed.empty());
    EXPECT_EQ(completed.back()["item"]["text"], "Hello from the stand-in model.");
    EXPECT_EQ(peer->lines_of(0, "codex.app_server.turn_completed").size(), 1u);
    EXPECT_FALSE(peer->connection().is_failed());
}

INSTANTIATE_TEST_SUITE_P(
    CodexTool, CodexToolProfileTest,
    ::testing::Values(
        ProfileCase{"NoProfile", "{}"},
        ProfileCase{"Inherit", R"({"runtime":{"permissions":{"codex":{"sandbox":"inherit"}}}})"},
        ProfileCase{"ReadOnly", R"({"runtime":{"permissions":{"codex":{"sandbox":"read-only"}}}})"},
        ProfileCase{"WorkspaceWrite",
                    R"({"additionalDirectories":["$EXTRA"],"runtime":{"permissions":{"codex":{"sandbox":"workspace-write","network":"allow"}}}})"},
        ProfileCase{"DangerFullAccess", R"({"runtime":{"permissions":{"codex":{"sandbox":"danger-full-access"}}}})"},
        ProfileCase{"GoalAssistant",
                    R"({"codexStreaming":true,"runtime":{"permissions":{"codex":{"sandbox":"read-only"}}}})"}),
    [](const ::testing::TestParamInfo<ProfileCase>& profile) { return profile.param.name; });

// The whole turn as the page drives it: start_run through the command
// runner, the approval on the runtime-event stream, the answer through
// respond_runtime_permission; then a second turn on the same connection.
TEST_F(CodexToolTest, ApprovedShellCommandRunsAndTheTurnCompletesWithTheModelsText) {
    Json runtime{{"id", "codex"},  {"name", "Codex"}, {"executable", kCodex.string()}, {"adapter", "codex"},
                 {"enabled", true}, {"args", Json::array()},
                 {"permissions", {{"codex", {{"sandbox", "read-only"}}}}}};
    AgentDesk desk({{"CODEX_HOME", (home_.path() / "codex").string()}, {"HOME", home_.path().string()}}, {},
                   kCodexToolWait);
    const auto request = [&](const std::string& run, const std::string& prompt) {
        return desk.request(run, "m1", prompt, runtime);
    };
    const auto marker = desk.work().path() / "marker.txt";

    desk.start(request("r1", "Please write the marker file."));
    const auto permission = desk.output_of_type("r1", "m1", "runtime.permission_requested");
    ASSERT_TRUE(permission) << desk.outcome("r1");
    EXPECT_EQ((*permission)["toolCall"]["kind"], "item/commandExecution/requestApproval");
    EXPECT_NE((*permission)["toolCall"]["title"].get<std::string>().find("echo approved > marker.txt"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(marker));

    EXPECT_EQ(desk.respond("r1", "m1", (*permission)["requestId"], "accept"), "ok");
    EXPECT_TRUE(desk.output_has("r1", "m1", R"("optionId":"accept")"));
    EXPECT_TRUE(desk.output_has("r1", "m1", "The marker file is written."));
    EXPECT_EQ(desk.outcome("r1"), "completed: Native Agent turn completed");
    EXPECT_EQ(::veltrane::testing::read_file(marker), "approved\n");

    desk.start(request("r2", "Thank you."));
    EXPECT_EQ(desk.event_text("r2", "m1", "started"), "Codex native session continued");
    EXPECT_TRUE(desk.output_has("r2", "m1", "Hello from the stand-in model."));
    EXPECT_EQ(desk.outcome("r2"), "completed: Native Agent turn completed");
}

// A model Codex cannot reach, once Codex has no retries left: the error it
// will not retry ends the turn, failed, with Codex's own reason.
TEST_F(CodexToolTest, AnUnreachableModelFailsTheTurnWithCodexsReason) {
    write_file(home_.path() / "codex" / "config.toml", codex_config(9));  // nothing listens on the discard port
    auto peer = start(codex_request(work_.path(), "{}"));
    const std::string outcome = describe(peer->wait_outcome(kCodexToolWait));
    EXPECT_EQ(outcome.rfind("Codex app-server error: ", 0), 0u) << outcome;
    EXPECT_NE(outcome.find("onnection"), std::string::npos) << outcome;
}

// By default Codex retries an unreachable model without end: each attempt
// is an error it says it will retry, which the page shows as retrying, and
// the turn goes on (until the person stops it).
TEST_F(CodexToolTest, ByDefaultCodexRetriesAnUnreachableModelAndTheTurnGoesOn) {
    std::string config = codex_config(9);
    for (const std::string_view line : {"request_max_retries = 0\n", "stream_max_retries = 0\n", "unbounded_connection_retries = false\n"}) {
        config.erase(config.find(line), line.size());
    }
    write_file(home_.path() / "codex" / "config.toml", config);
    auto peer = start(codex_request(work_.path(), "{}"));
    ASSERT_TRUE(::veltrane::testing::eventually([&] { return !peer->lines_of(0, "codex.app_server.error").empty(); },
                                                kCodexToolWait));
    const Json params = peer->lines_of(0, "codex.app_server.error").at(0)["params"];
    EXPECT_EQ(params["willRetry"], true) << params;
    EXPECT_FALSE(params["error"].value("message", "").empty()) << params;
    EXPECT_TRUE(std::holds_alternative<TurnStillRunning>(peer->connection().poll_outcome()));
}

}  // namespace
}  // namespace veltrane::testing
