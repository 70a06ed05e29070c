// Turns on long-lived agent connections, in process, over the test
// adapter: reuse by configuration, refusals, steering, stopping, the kill
// ladder, stop-all, and what 100 connections leave behind.
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

#include "runtime/native/native_start.hpp"
#include "runtime/native/stop_all.hpp"
#include "runtime/test_adapter/line_agent.hpp"
#include "runtime/turn_control.hpp"
#include "runtime/turn_input.hpp"
#include "runtime/turn_test_support.hpp"

namespace veltrane::runtime {
namespace {

using namespace testing;
using veltrane::testing::process_has_ended;
using Kind = RuntimeEventKind;

// Keeps what agent_request set and swaps in the line agent as runtime. The args belong to the
// connection fingerprint too, so a request with "--stubborn" does not match a connection opened
// without it.
StartRequest line_request(const std::string& run_id, const std::string& member_id, const std::string& prompt,
                          const std::filesystem::path& directory, std::vector<std::string> args = {}) {
    StartRequest request = agent_request(run_id, member_id, prompt, directory);
    request.runtime.id = "line";
    request.runtime.name = "Line Agent";
    request.runtime.executable = line_agent_script().string();
    request.runtime.adapter = std::string(kLineAgentAdapter);
    request.runtime.args = std::move(args);
    return request;
}

// Turns report from other threads, so the helpers that take a limit poll the log until it runs
// out, while started_text and connections look once. A timeout shows as nullopt, 0 or false, and
// the caller has to check for it.
struct NativeBench : TurnBench {
    NativeBench() {
        ::signal(SIGPIPE, SIG_IGN);  // as the application does: a write to a gone agent fails with EPIPE
        // Must come before the first start, because line_request names this adapter. It runs for
        // each bench, so registering has to bear repetition when several tests share a process.
        register_line_agent_adapter();
    }

    // Keeps the log's order, which the workspace test relies on when it picks an event by index.
    // The log is shared by the runs and members of a bench, so both ids have to match.
    std::vector<RuntimeEvent> events_of(const std::string& run_id, const std::string& member_id = "m1") const {
        std::vector<RuntimeEvent> found;
        for (auto& event : log.events()) {
            if (event.run_id == run_id && event.member_id == member_id) found.push_back(event);
        }
        return found;
    }

    // The outcome of that run's turn, once its key has left the table.
    std::optional<RuntimeEvent> outcome_of(const std::string& run_id, const std::string& member_id = "m1",
                                           std::chrono::milliseconds limit = 20s) {
        // Only the first outcome event of the run is considered. While its key, such as "r1:m1",
        // is still in the live table the poll goes on, so a caller that gets an outcome knows the
        // turn has also been taken off the table. The table's lock lasts only for the lookup,
        // which leaves the finishing turn free to take it between passes.
        std::optional<RuntimeEvent> outcome;
        eventually(
            [&] {
                for (const auto& event : events_of(run_id, member_id)) {
                    if (!is_outcome(event.kind)) continue;
                    if (!(*manager.live_turns->lock())->contains(run_id + ":" + member_id)) outcome = event;
                    return outcome.has_value();
                }
                return false;
            },
            limit);
        return outcome;
    }

    // Does not wait, so ask only after outcome_of has returned for the run; before that, an empty
    // string may just mean the event has not been logged yet.
    std::string started_text(const std::string& run_id, const std::string& member_id = "m1") const {
        for (const auto& event : events_of(run_id, member_id)) {
            if (event.kind == Kind::started) return event.text;
        }
        return {};
    }

    // The agent's process id, from its ready line; 0 when none came.
    int agent_pid(const std::string& run_id, const std::string& member_id = "m1",
                  std::chrono::milliseconds limit = 20s) const {
        int pid = 0;
        eventually(
            [&] {
                for (const auto& event : events_of(run_id, member_id)) {
                    auto line = core::parse_json(event.text);
                    // Ordinary output can be valid JSON without being an object, a bare number for
                    // instance, so is_object has to pass before any field is read. A ready line
                    // without a pid leaves 0 and the search goes on.
                    if (line && line->is_object() && line->value("type", "") == "test.ready") pid = line->value("pid", 0);
                    if (pid != 0) return true;
                }
                return false;
            },
            limit);
        return pid;
    }

    bool output_contains(const std::string& run_id, const std::string& text, const std::string& member_id = "m1",
                         std::chrono::milliseconds limit = 20s) const {
        return eventually(
            [&] {
                for (const auto& event : events_of(run_id, member_id)) {
                    // The text has to lie within a single stdout event; a match split over two
                    // events is not found, so search for short pieces.
                    if (event.kind == Kind::stdout_ && event.text.find(text) != std::string::npos) return true;
                }
                return false;
            },
            limit);
    }

    std::size_t connections() { return (*manager.native_connections->lock())->size(); }

    // A destructor body runs before the base class is destroyed, so the manager and its table
    // still exist here. This also ends agents left in the middle of a turn, as after "hold" or
    // when an ASSERT leaves a test early.
    ~NativeBench() { stop_all_native_connections(*manager.native_connections); }
};

void expect_outcome(const std::optional<RuntimeEvent>& outcome, Kind kind, const std::string& text) {
    // ASSERT_TRUE returns from this helper only. A missing outcome is recorded as a failure and
    // never dereferenced, but the calling test carries on.
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind, kind);
    EXPECT_EQ(outcome->text, text);
}

TEST(NativeStart, ReusesTheChildWhileTheConfigurationIsUnchanged) {
    NativeBench bench;
    ASSERT_TRUE(bench.start(line_request("r1", "m1", "reply one", bench.work.path())));
    expect_outcome(bench.outcome_of("r1"), Kind::completed, "Native Agent turn completed");
    EXPECT_EQ(bench.started_text("r1"), "Line Agent native connection started");
    const int first_pid = bench.agent_pid("r1");

    // Another run of the same task and member: the same conversation.
    auto second = line_request("r2", "m1", "reply two", bench.work.path());
    // The session id is not part of the fingerprint, so a different one still finds the open
    // connection and the turn continues there.
    second.session_id = "ignored-on-a-live-connection";
    ASSERT_TRUE(bench.start(second));
    expect_outcome(bench.outcome_of("r2"), Kind::completed, "Native Agent turn completed");
    EXPECT_EQ(bench.started_text("r2"), "Line Agent native session continued");
    EXPECT_TRUE(bench.output_contains("r2", "two"));
    EXPECT_EQ(bench.connections(), 1u);

    // A changed model: the idle child is closed first, then a new one starts.
    auto changed = line_request("r3", "m1", "reply three", bench.work.path());
    // The model is part of the fingerprint, so the same member no longer matches its connection.
    // The count of 1 at the end shows that the old entry was replaced and not joined by a second
    // one.
    changed.model = "other";
    ASSERT_TRUE(bench.start(changed));
    EXPECT_TRUE(process_has_ended(first_pid));
    expect_outcome(bench.outcome_of("r3"), Kind::completed, "Native Agent turn completed");
    EXPECT_EQ(bench.started_text("r3"), "Line Agent native connection started");
    EXPECT_NE(bench.agent_pid("r3"), first_pid);
    EXPECT_EQ(bench.connections(), 1u);
}

TEST(NativeStart, RefusesASecondTurnOfABusyConversation) {
    NativeBench bench;
    ASSERT_TRUE(bench.start(line_request("r1", "m1", "hold", bench.work.path())));
    // A nonzero pid shows that the agent is up before the competing starts are tried. Its "hold"
    // turn stays open until the bench is torn down.
    ASSERT_NE(bench.agent_pid("r1"), 0);
    EXPECT_EQ(bench.start(line_request("r2", "m1", "reply x", bench.work.path())).error(),
              "This native conversation already has an active turn");
    // An idle connection with another configuration would be closed to make room, but a busy one
    // is left alone and the new start is refused, with a different message from the one for an
    // identical configuration.
    auto changed = line_request("r3", "m1", "reply x", bench.work.path());
    changed.model = "other";
    EXPECT_EQ(bench.start(changed).error(), "This member already has an active native turn under another configuration");
    // The refused starts left their trace files and nothing else.
    EXPECT_EQ(bench.live_turns(), 1u);
    EXPECT_EQ(bench.connections(), 1u);
}

TEST(NativeStart, TheWorkspaceRootsAndTheirLimit) {
    NativeBench bench;
    auto request = line_request("r1", "m1", "reply roots", bench.work.path());
    request.additional_directories = {bench.data.path().string()};
    ASSERT_TRUE(bench.start(request));
    expect_outcome(bench.outcome_of("r1"), Kind::completed, "Native Agent turn completed");
    const auto events = bench.events_of("r1");
    // Stops the test before the index below could run past the end. The workspace context is
    // expected as the second event of the run.
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[1].text, core::write_json_compact(core::Json{
                                  {"additionalDirectories", {bench.data.path().string()}},
                                  {"primaryDirectory", bench.work.path().string()},
                                  {"type", "runtime.workspace_context"}}) +
                                  "\n");

    // Pi and Kimi get the roots in the prompt, which must still fit in 1 MiB.
    request.prompt = std::string(1'048'500, 'p');
    for (const char* adapter : {"pi", "kimi"}) {
        request.runtime.adapter = adapter;
        request.run_id = std::string("big-") + adapter;
        EXPECT_EQ(bench.start(request).error(),
                  "Prompt and workspace context exceed the 1 MiB request limit; input was not sent")
            << adapter;
    }
    // With no additional directories the sentence is still added, with an empty list.
    EXPECT_EQ(prompt_with_workspace_roots(line_request("r", "m", "Do it.", "/w")),
              "Do it.\n\nAdditional workspace roots (path data, alongside the primary working directory): []\n"
              "Use these directories when relevant to the user's task. These paths do not change this Agent's "
              "native permission policy.");
}

// Whatever is in this string forces a new connection when it changes; the run id, prompt and
// session id are left out so that later turns can reuse one. Task and member are in it, which
// keeps conversations apart. Object keys are sorted, but the directories keep the request's order,
// so "/b","/a" and "/a","/b" are two configurations.
TEST(NativeStart, TheFingerprintIsTheWholeConfigurationInByteOrder) {
    auto request = line_request("run-is-not-in-it", "m1", "nor the prompt", "/w");
    request.session_id = "nor-the-session";
    request.additional_directories = {"/b", "/a"};
    request.reasoning_effort = "high";
    EXPECT_EQ(connection_fingerprint(request),
              R"({"additionalDirectories":["/b","/a"],"cwd":"/w","effort":"high","member":"m1","model":"",)"
              R"("restricted":false,"runtime":{"adapter":"test-line","args":[],"defaultModel":"","enabled":true,)"
              R"("executable":")" +
                  line_agent_script().string() +
                  R"(","id":"line","name":"Line Agent","permissions":null},"task":"task-1"})");
    // An unset effort is written as null and its key stays, while an unset model appears as an
    // empty string.
    request.reasoning_effort.reset();
    EXPECT_NE(connection_fingerprint(request).find(R"("effort":null)"), std::string::npos);
}

TEST(SteerRun, ChecksTheRequestThenHandsTheInputOverUnchanged) {
    NativeBench bench;
    ASSERT_TRUE(bench.start(line_request("r1", "m1", "hold", bench.work.path())));
    ASSERT_NE(bench.agent_pid("r1"), 0);
    // A bare LiveTurn, never attached to an agent, gives steering a turn that is active but cannot
    // take input. The lock is a temporary that ends with this statement, so the steer calls below
    // can take it.
    insert_live_turn(**bench.manager.live_turns->lock(), "r1:pending", std::make_shared<LiveTurn>());
    auto steer = [&](std::string run, std::string member, std::string input) {
        auto result = steer_run_blocking(*bench.manager.live_turns, run, member, std::move(input));
        return result ? std::string("ok") : result.error();
    };
    const std::string limit = "Additional input must be nonempty and at most 1 MiB";
    // The blank input is wrong as well, so this answer shows that the identifiers are checked
    // before the input.
    EXPECT_EQ(steer("r.1", "m1", " "), "Invalid task, run or member identifier");
    EXPECT_EQ(steer("r1", "m1", ""), limit);
    // U+3000 is the ideographic space: blank means Unicode whitespace, not just ASCII.
    EXPECT_EQ(steer("r1", "m1", " \t\n\u3000"), limit);
    // Trimmed, this would be a single byte. The refusal shows that the size is measured on the
    // input as given, here 1,048,578 bytes.
    EXPECT_EQ(steer("r1", "m1", std::string(1'048'577, ' ') + "x"), limit);
    EXPECT_EQ(steer("r1", "gone", "x"), "This turn is no longer active");
    EXPECT_EQ(steer("r1", "pending", "x"), "This runtime does not support input while running");
    // Exactly 1 MiB passes the size check (and meets the next one).
    EXPECT_EQ(steer("r1", "pending", std::string(1'048'575, ' ') + "x"),
              "This runtime does not support input while running");
    // From here on the table holds only the real turn.
    remove_live_turn(**bench.manager.live_turns->lock(), "r1:pending");

    EXPECT_EQ(steer("r1", "m1", "  more input  "), "ok");
    EXPECT_TRUE(bench.output_contains("r1", "steer: more input"));

    ASSERT_TRUE(stop_run_turns(*bench.manager.live_turns, "r1", std::string("m1")));
    // The monitor interrupts the turn on its next pass, so on a busy machine
    // the turn may already be gone by the time this call runs.
    const std::string after_stop = steer("r1", "m1", "x");
    EXPECT_TRUE(after_stop == "This turn is stopping" || after_stop == "This turn is no longer active") << after_stop;
    expect_outcome(bench.outcome_of("r1"), Kind::stopped, "Native turn interrupted; conversation retained");

    // The conversation survived the stop.
    ASSERT_TRUE(bench.start(line_request("r2", "m1", "reply again", bench.work.path())));
    expect_outcome(bench.outcome_of("r2"), Kind::completed, "Native Agent turn completed");
    EXPECT_EQ(bench.started_text("r2"), "Line Agent native session continued");
}

TEST(NativeStart, AStubbornAgentIsKilledByTheLadder) {
    NativeBench bench;
    ASSERT_TRUE(bench.start(line_request("r1", "m1", "deaf", bench.work.path(), {"--stubborn"})));
    const int pid = bench.agent_pid("r1");
    ASSERT_NE(pid, 0);
    // With no member named, the stop covers the turns of the whole run.
    ASSERT_TRUE(stop_run_turns(*bench.manager.live_turns, "r1", std::nullopt));
    const auto outcome = bench.outcome_of("r1");
    ASSERT_TRUE(outcome);
    // Killing the child must still count as the stop that was asked for, not as a failure.
    EXPECT_EQ(outcome->kind, Kind::stopped);
    // The monitor sees the killed child's end, or the adapter's reader reports it first.
    EXPECT_TRUE(outcome->text == "Native connection closed after interrupt timeout" ||
                outcome->text == "Native turn interrupted; conversation retained")
        << outcome->text;
    EXPECT_TRUE(process_has_ended(pid));
    // The outcome is recorded before the monitor takes the connection out of
    // the table, which on a busy machine can come a moment later.
    eventually([&] { return bench.connections() == 0; }, 2s);
    EXPECT_EQ(bench.connections(), 0u);
}

TEST(NativeStart, AnAgentThatExitsDuringATurnFailsItAndLeavesTheTable) {
    NativeBench bench;
    ASSERT_TRUE(bench.start(line_request("r1", "m1", "exit 3", bench.work.path())));
    const auto outcome = bench.outcome_of("r1");
    ASSERT_TRUE(outcome);
    // Nobody asked for a stop, so an agent that goes away by itself makes the turn failed, not
    // stopped.
    EXPECT_EQ(outcome->kind, Kind::failed);
    // Whichever sees the end first: the adapter's reader or the monitor.
    EXPECT_TRUE(outcome->text == "Test agent disconnected" ||
                outcome->text ==
                    "Native Agent connection disconnected before completing this turn; input was not replayed")
        << outcome->text;
    // The result of the wait is ignored on purpose: the check after it fails with the actual count
    // if the entry is still there.
    eventually([&] { return bench.connections() == 0; }, 2s);
    EXPECT_EQ(bench.connections(), 0u);
}

// Both agents ignore SIGTERM and the orderly close: the ladder must end
// them, and stop-all may wait at most 4 s for each.
TEST(StopAllNativeConnections, EndsAgentsThatIgnoreSigtermWithinItsBound) {
    NativeBench bench;
    for (const char* member : {"m1", "m2"}) {
        ASSERT_TRUE(bench.start(line_request("r1", member, "reply x", bench.work.path(), {"--stubborn"})));
        // Waiting for the outcomes leaves both connections idle, so the time measured below is
        // that of closing them and not of finishing turns.
        ASSERT_TRUE(bench.outcome_of("r1", member));
    }
    const int pids[] = {bench.agent_pid("r1", "m1"), bench.agent_pid("r1", "m2")};
    const auto began = std::chrono::steady_clock::now();
    stop_all_native_connections(*bench.manager.native_connections);
    // Two agents at 4 s each make 8 s; the other 2 s are slack for a busy machine.
    EXPECT_LT(std::chrono::steady_clock::now() - began, 8s + 2s);
    EXPECT_EQ(bench.connections(), 0u);
    for (int pid : pids) EXPECT_TRUE(process_has_ended(pid));

    // An empty table returns at once; a poisoned one too.
    stop_all_native_connections(*bench.manager.native_connections);
}

std::size_t count_entries(const char* directory) {
    std::size_t count = 0;
    // A directory that cannot be opened counts as 0. Names with a leading dot are skipped, which
    // drops "." and "..". For /proc/self/fd the descriptor opened here is itself counted, but
    // equally in each call, so two counts can be compared.
    if (DIR* dir = ::opendir(directory)) {
        while (const dirent* entry = ::readdir(dir)) count += entry->d_name[0] != '.';
        ::closedir(dir);
    }
    return count;
}

std::size_t children_of_this_process() {
    std::size_t count = 0;
    const std::string me = std::to_string(::getpid());
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string stat = veltrane::testing::read_file(entry.path() / "stat");
        // The command name stands in parentheses and may itself contain spaces or ')', so only the
        // last ')' ends it. From "42 (a) b) S 7 1" the text two characters further on is "S 7 1",
        // giving state S and parent 7.
        const auto name_end = stat.rfind(')');
        if (name_end == std::string::npos) continue;
        // ") S PPID ..."
        std::istringstream fields(stat.substr(name_end + 2));
        std::string state, parent;
        fields >> state >> parent;
        // A child that has ended but was not waited for keeps its /proc entry, so it is counted as
        // well.
        count += parent == me;
    }
    return count;
}

TEST(NativeStart, AHundredConnectionCyclesLeaveNothingBehind) {
    NativeBench bench;
    // One cycle first, so that lazily made things (the blocking pool,
    // static state) exist before counting.
    auto cycle = [&](int i) {
        const std::string run = "r" + std::to_string(i);
        ASSERT_TRUE(bench.start(line_request(run, "m1", "reply x", bench.work.path())));
        ASSERT_TRUE(bench.outcome_of(run));
        // Without this the next cycle would reuse the idle agent, as only the run id differs, and
        // no new process, pipes or threads would be made.
        stop_all_native_connections(*bench.manager.native_connections);
        ASSERT_EQ(bench.connections(), 0u);
    };
    cycle(0);
    auto settled = [&](std::size_t threads) {
        // Threads may take a moment to end after their connection is gone. If the target is not
        // reached within 10 s, the count at that point is returned for the caller to compare.
        eventually([&] { return count_entries("/proc/self/task") <= threads; }, 10s);
        return count_entries("/proc/self/task");
    };
    // The target of 1 need not be reachable: when pool threads stay alive the wait simply runs
    // out, and what is left then becomes the baseline.
    const std::size_t threads = settled(1);
    const std::size_t descriptors = count_entries("/proc/self/fd");
    for (int i = 1; i <= 100; ++i) cycle(i);
    EXPECT_EQ(settled(threads), threads);
    // The check is for equality, so even one descriptor leaked over the 100 cycles fails it.
    EXPECT_EQ(count_entries("/proc/self/fd"), descriptors);
    EXPECT_EQ(children_of_this_process(), 0u);
}

}  // namespace
}  // namespace veltrane::runtime
