// The Kimi connection against an agent built on the protocol's own SDK
// (tests/peers/acp), which checks every message we send against the
// protocol's JSON schema and logs it with its findings.
#include <sys/stat.h>

#include "core/process/child_process.hpp"
#include "discovery/search_path.hpp"
#include "runtime/agent_desk.hpp"
#include "runtime/kimi/kimi_approval_record.hpp"
#include "runtime/kimi/kimi_harness.hpp"
#include "runtime/native/native_test_support.hpp"

namespace veltrane::testing {
using namespace ::veltrane::runtime;
using namespace ::veltrane::runtime::kimi;
namespace {

// Runs the Kimi connection against a live agent process and then reads that process's log to see
// what was really sent. PeerProcess starts the agent, joins its pipes to a connection and collects
// the output lines, and the tests act on the connection as the application would. Each test keeps
// the agent in an inner scope, so the process is gone before checked_log() reads the log. The last
// test replaces PeerProcess with AgentDesk, which manages the connection itself. The fixture skips
// everything when the SDK is not installed.
const std::filesystem::path kPeerFolder = std::filesystem::path(VELTRANE_TEST_DIR) / "peers" / "acp";
// Node and the schema compiler start slowly on a busy machine.
constexpr std::chrono::minutes kPeerPatience{2};

// Every wait on the live agent in PeerProcess tests goes through here. A false answer means that
// the two minutes ran out, so callers check it or the state they waited for.
bool eventually_from_peer(const std::function<bool()>& predicate) { return eventually(predicate, kPeerPatience); }

// Besides manual permissions this sets a model and an effort, each of which costs one
// session/set_config_option message while the session opens. Tests without them expect none in the
// log.
const std::string kManualWithEffort =
    R"({"model":"kimi-other","reasoningEffort":"high","runtime":{"permissions":{"kimi":{"mode":"manual"}}}})";

// The agent's text chunks among a turn's output lines, in order.
std::vector<std::string> agent_texts(const std::vector<Json>& output) {
    std::vector<std::string> texts;
    for (const auto& line : output) {
        // The type is tested first because "update" is read from a constant object, where the key
        // must already exist; lines of other types need not have it.
        if (line.value("type", "") == "kimi.acp.update" &&
            line["update"].value("sessionUpdate", "") == "agent_message_chunk") {
            texts.push_back(line["update"]["content"]["text"]);
        }
    }
    return texts;
}

// One run of the SDK agent, started as `kimi acp`, with a connection on its pipes.
class PeerProcess {
public:
    // Spawns the agent, opens a turn and only then builds the connection, which takes over the
    // child's input pipe. The reader thread comes last, since it needs both the connection and the
    // child's output.
    PeerProcess(const std::filesystem::path& data_dir, const std::filesystem::path& log, const std::string& patch)
        : request(kimi_request(patch)) {
        core::SpawnOptions options;
        options.program = (kPeerFolder / "kimi").string();
        options.args = {"acp"};
        options.working_directory = data_dir.string();
        options.stdin_mode = core::Stdio::pipe;
        // Whatever the agent reports on stderr appears in the test's own output, which helps when
        // it fails to start.
        options.stderr_mode = core::Stdio::inherit;
        core::use_agent_environment(options, discovery::extended_search_path());
        // Tells the agent where to log; checked_log() later reads the same path.
        options.set_env("VELTRANE_ACP_PEER_LOG", log.string());
        auto spawned = core::ChildProcess::spawn(options);
        EXPECT_TRUE(spawned) << "cannot start the peer";
        child = std::move(*spawned);

        // Set before the turn is opened, so the turn and the kept request name the same directory.
        // Approval records are later written for and looked up with such a request.
        request.directory = data_dir.string();
        auto turn = open_turn(data_dir, request, output.sink());
        // The setup deadline is not under test here; a busy machine must not trip it.
        const auto frozen = [start = std::chrono::steady_clock::now()] { return start; };
        connection = std::make_shared<KimiAcpConnection>(child->take_stdin(), *turn,
                                                         data_dir, frozen);
        reader = std::move(*start_agent_reader(connection, child->take_stdout(), kReaderRules));
    }

    ~PeerProcess() {
        // The process goes first, which closes its end of the output pipe and gives the reader an
        // end of input. Finishing the reader while the agent still runs could wait on a pipe that
        // stays open.
        child->kill_group_and_reap();
        reader.finish();
    }

    // The request id of the next permission request shown to the page.
    std::string wait_permission_request(std::size_t count) {
        // The count runs over the life of this process, not over one turn: 2 means the second
        // request since the start, even if the first was in an earlier turn.
        EXPECT_TRUE(eventually_from_peer([&] { return output.of_type("runtime.permission_requested").size() >= count; }))
            << "no permission request; lines: " << Json(output.lines()).dump();
        // Picks the request by position and not the latest one, so the answer stays right if
        // further requests have arrived. It is empty when the wait ran out.
        const auto requests = output.of_type("runtime.permission_requested");
        return requests.size() < count ? "" : requests[count - 1]["requestId"].get<std::string>();
    }

    std::vector<std::string> texts() { return agent_texts(output.lines()); }

    StartRequest request;
    // Turns write into this through their sink, so it is declared before the connection and the
    // reader: members are destroyed in reverse order, and it outlives both.
    LineCollector output;
    std::unique_ptr<core::ChildProcess> child;
    std::shared_ptr<KimiAcpConnection> connection;
    ReaderThread reader;
};

// Every logged message, checking that the schema found nothing wrong.
std::vector<Json> checked_log(const std::filesystem::path& log) {
    std::vector<Json> messages;
    // A finding does not stop the loop, so one run reports every faulty message with its full log
    // entry.
    for (const Json& entry : veltrane::testing::parse_output_lines(veltrane::testing::read_file(log))) {
        EXPECT_EQ(entry["errors"], Json::array()) << entry.dump();
        messages.push_back(entry.value("message", Json()));
    }
    return messages;
}

std::vector<std::string> methods_of(const std::vector<Json>& messages) {
    std::vector<std::string> methods;
    // Responses have no "method" in JSON-RPC. In this log they are our answers to the agent's
    // permission requests, shown as "(answer)" to keep their place in the order.
    for (const auto& message : messages) methods.push_back(message.value("method", "(answer)"));
    return methods;
}

// Skipping in SetUp keeps the test body from running at all. Each test gets its own fixture
// object, and so its own data directory without records from other tests.
class KimiSdkPeer : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(kPeerFolder / "node_modules" / "@agentclientprotocol" / "sdk")) {
            GTEST_SKIP() << "The ACP SDK peer is not installed; scripts/setup installs it with npm ci in "
                         << kPeerFolder.string();
        }
    }
    veltrane::testing::TempDir data;
};

// Covers two turns on one connection: the first allows a single permission, the second approves
// the session, and then the connection is closed in good order.
TEST_F(KimiSdkPeer, TurnsPermissionsAndCloseFollowTheProtocolSchema) {
    const auto log = data.path() / "first.log";
    {
        PeerProcess peer(data.path(), log, kManualWithEffort);
        const std::string first = peer.wait_permission_request(1);
        ASSERT_TRUE(peer.connection->respond_permission(first, "once"));
        EXPECT_TRUE(std::holds_alternative<TurnCompleted>(
            [&] {
                NativeTurnOutcome outcome;
                // Each poll is kept, so the outcome that ended the wait is the one checked. If
                // time runs out it is still TurnStillRunning, and the check for TurnCompleted
                // fails.
                eventually_from_peer([&] {
                    outcome = peer.connection->poll_outcome();
                    return !std::holds_alternative<TurnStillRunning>(outcome);
                });
                return outcome;
            }()));

        // The second turn goes to the same connection and sink with a new run id and prompt. The
        // collected output therefore keeps growing, which is why the later checks count two
        // requests, two completions and four texts.
        ASSERT_TRUE(peer.connection->send_prompt([&] {
            StartRequest next = peer.request;
            next.run_id = "run-2";
            next.prompt = "Now the tests";
            return *open_turn(data.path(), std::move(next), peer.output.sink());
        }()));
        const std::string second = peer.wait_permission_request(2);
        ASSERT_TRUE(peer.connection->respond_permission(second, "always"));
        EXPECT_TRUE(eventually_from_peer([&] { return peer.output.of_type("kimi.prompt_completed").size() == 2; }));
        EXPECT_EQ(peer.texts(), (std::vector<std::string>{"peer heard: Fix the bug", "permission: once",
                                                         "peer heard: Now the tests", "permission: always"}));
        // The approval was given during "run-2" but is found with the first turn's request, which
        // has another run id and prompt.
        EXPECT_EQ(kimi_session_approved_by_record(data.path(), peer.request, "peer-session-1"), true);

        // close() only starts the ending, so the test polls until the connection reports it may be
        // terminated. Leaving the scope earlier would kill the agent before it had logged
        // session/close.
        peer.connection->close();
        EXPECT_TRUE(eventually_from_peer([&] { return peer.connection->terminate_after_close(); }));
        EXPECT_FALSE(peer.connection->is_failed());
    }
    const auto messages = checked_log(log);
    // The session is opened and configured once; the second prompt follows the first answer
    // directly. The two config messages come from the model and the effort.
    EXPECT_EQ(methods_of(messages),
              (std::vector<std::string>{"initialize", "session/new", "session/set_mode", "session/set_config_option",
                                        "session/set_config_option", "session/prompt", "(answer)", "session/prompt",
                                        "(answer)", "session/close"}));
}

TEST_F(KimiSdkPeer, AResumedApprovedSessionRunsInYoloModeWithoutItsHistory) {
    const auto log = data.path() / "resume.log";
    const std::string patch = R"({"sessionId":"peer-session-1","runtime":{"permissions":{"kimi":{"mode":"manual"}}}})";
    StartRequest approved = kimi_request(patch);
    // Must equal the directory that PeerProcess gives its own request, so that the record is
    // written for the same request the connection looks it up with.
    approved.directory = data.path().string();
    ASSERT_TRUE(kimi_write_approval_record(data.path(), approved, "peer-session-1"));
    {
        PeerProcess peer(data.path(), log, patch);
        EXPECT_TRUE(eventually_from_peer([&] { return !peer.output.of_type("kimi.prompt_completed").empty(); }))
            << Json(peer.output.lines()).dump();
        // The list must match exactly, so a text chunk from the loaded session's past would show
        // up as an extra entry. The "always" was chosen by the connection, as no user answers
        // here.
        EXPECT_EQ(peer.texts(), (std::vector<std::string>{"peer heard: Fix the bug", "permission: always"}));
        EXPECT_TRUE(peer.output.of_type("runtime.permission_requested").empty());
        EXPECT_EQ(peer.output.of_type("runtime.permission_resolved").at(0)["automatic"], true);
        peer.connection->interrupt();  // no turn runs: nothing happens
    }
    const auto messages = checked_log(log);
    // Stops the test before the indexing below could run past the end of a short log.
    ASSERT_GE(messages.size(), 3u);
    // The sessionId in the patch makes the connection load that session instead of creating one.
    EXPECT_EQ(messages[1]["method"], "session/load");
    EXPECT_EQ(messages[2]["params"]["modeId"], "yolo");
}

// Under interrupt the pending request is withdrawn and the agent ends the turn.
TEST_F(KimiSdkPeer, AnInterruptedTurnEndsCancelledAndTheNextTurnRuns) {
    const auto log = data.path() / "cancel.log";
    {
        PeerProcess peer(data.path(), log, R"({"runtime":{"permissions":{"kimi":{"mode":"manual"}}}})");
        peer.wait_permission_request(1);
        peer.connection->interrupt();
        EXPECT_TRUE(eventually_from_peer([&] { return !peer.output.of_type("kimi.prompt_completed").empty(); }));
        EXPECT_EQ(peer.output.of_type("kimi.prompt_completed")[0]["stopReason"], "cancelled");
        // A cancelled turn counts as failed, with the agent's stop reason at the end of the
        // message.
        EXPECT_EQ(std::get<TurnFailed>(peer.connection->poll_outcome()).message,
                  "Kimi prompt ended without completion: cancelled");
    }
    const auto messages = checked_log(log);
    // The "(answer)" before session/cancel is the withdrawal of the pending request.
    EXPECT_EQ(methods_of(messages), (std::vector<std::string>{"initialize", "session/new", "session/set_mode",
                                                             "session/prompt", "(answer)", "session/cancel"}));
}

// The same agent as the application drives it, through the command table.
TEST_F(KimiSdkPeer, ThroughTheCommandTableAPermissionIsAnsweredSteeringRefusedAndTheConnectionReused) {
    const auto log = data.path() / "desk.log";
    const Json runtime{{"id", "kimi"},
                       {"name", "Kimi"},
                       {"executable", (kPeerFolder / "kimi").string()},
                       {"adapter", "kimi"},
                       {"enabled", true},
                       {"args", Json::array()},
                       {"permissions", {{"kimi", {{"mode", "manual"}}}}}};
    {
        // The environment entry hands the log path to the agent that the desk starts. When the
        // desk goes out of scope it ends the connection, which puts session/close in the log
        // before it is read.
        veltrane::testing::AgentDesk desk({{"VELTRANE_ACP_PEER_LOG", log.string()}}, {}, kPeerPatience);
        desk.start(desk.request("r1", "m1", "Fix the bug", runtime));
        EXPECT_EQ(desk.event_text("r1", "m1", "started"), "Kimi native connection started");
        const auto asked = desk.output_of_type("r1", "m1", "runtime.permission_requested");
        ASSERT_TRUE(asked);
        EXPECT_EQ((*asked)["toolCall"]["title"], "Write notes.txt");
        // Tried while the permission is still open, because only then is the prompt certain to be
        // active. The refusal leaves the turn intact, and it completes once answered.
        EXPECT_EQ(desk.steer("r1", "m1", "and the docs"),
                  "Kimi ACP v1 does not support appending input to an active prompt; stop or wait for this turn");
        EXPECT_EQ(desk.respond("r1", "m1", (*asked)["requestId"], "once"), "ok");
        EXPECT_EQ(desk.outcome("r1"), "completed: Native Agent turn completed");
        EXPECT_EQ(agent_texts(desk.outputs("r1", "m1")),
                  (std::vector<std::string>{"peer heard: Fix the bug", "permission: once"}));

        // The same member with the same runtime settings but a new run id: the desk reports a
        // continued session instead of a new connection.
        desk.start(desk.request("r2", "m1", "Now the tests", runtime));
        EXPECT_EQ(desk.event_text("r2", "m1", "started"), "Kimi native session continued");
        const auto again = desk.output_of_type("r2", "m1", "runtime.permission_requested");
        ASSERT_TRUE(again);
        // Rejecting the tool call does not fail the turn; the agent hears "no" and still
        // completes.
        EXPECT_EQ(desk.respond("r2", "m1", (*again)["requestId"], "no"), "ok");
        EXPECT_EQ(desk.outcome("r2"), "completed: Native Agent turn completed");
        EXPECT_EQ(agent_texts(desk.outputs("r2", "m1")),
                  (std::vector<std::string>{"peer heard: Now the tests", "permission: no"}));
    }
    // One conversation throughout; the exit sequence closed it.
    EXPECT_EQ(methods_of(checked_log(log)),
              (std::vector<std::string>{"initialize", "session/new", "session/set_mode", "session/prompt", "(answer)",
                                        "session/prompt", "(answer)", "session/close"}));
}

}  // namespace
}  // namespace veltrane::testing
