// The launch job: its checks and messages, the process start with its
// environment, the hand-off refusal for long-lived agents, the gate, and
// the canceled start.
#include "runtime/turn_launch.hpp"

#include <stdlib.h>
#include <sys/stat.h>

#include <thread>

#include <gtest/gtest.h>

#include "runtime/admission.hpp"
#include "runtime/generic/generic_permission_profile.hpp"
#include "runtime/turn_test_support.hpp"

namespace veltrane::runtime {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// Each case starts from a request that would run, spoils it and expects the exact message. The
// order of the checks is covered too, by requests that break two rules at once.
TEST(TurnLaunch, RefusesBadRequestsWithTheirMessages) {
    TurnBench bench;
    const fs::path dir = bench.work.path();
    fs::create_directory(dir / "real");
    fs::create_directory_symlink(dir / "real", dir / "link");
    veltrane::testing::write_file(dir / "file", "");
    // The same existing directory 129 times, so nothing but the count can be refused.
    const std::vector<std::string> many(129, (dir / "real").string());
    auto many_with_missing = many;
    // Breaks two rules: the answer must name the missing directory, which shows that existence is
    // reported ahead of the count.
    many_with_missing[100] = (dir / "missing").string();

    using Edit = std::function<void(StartRequest&)>;
    struct Case {
        const char* name;
        Edit edit;
        std::string message;  // empty: the checks pass
    };
    // The largest prompt that is still accepted; one more character takes it over the limit.
    const std::string exactly_one_mib(kMaxPromptBytes, 'p');
    // The blank prompt includes U+3000, the ideographic space, so trimming ASCII blanks alone
    // would let it through. The directory with a NUL would name the existing "real" if it were
    // read as a C string, which ends at the NUL.
    const Case cases[] = {
        {"task id", [](StartRequest& r) { r.task_id = "../x"; }, "Invalid task, run or member identifier"},
        {"disabled", [](StartRequest& r) { r.runtime.enabled = false; }, "Runtime is disabled"},
        {"blank prompt", [](StartRequest& r) { r.prompt = " \n\t\u3000 "; }, "Prompt cannot be empty"},
        {"prompt over 1 MiB", [&](StartRequest& r) { r.prompt = exactly_one_mib + "p"; },
         "Conversation context exceeds the 1 MiB per-message limit. Content was retained without truncation or "
         "starting a new session."},
        {"relative directory", [](StartRequest& r) { r.directory = "real"; },
         "Select an existing absolute working directory"},
        {"directory is a file", [&](StartRequest& r) { r.directory = (dir / "file").string(); },
         "Select an existing absolute working directory"},
        {"directory with a NUL", [&](StartRequest& r) { r.directory = (dir / "real").string() + std::string(1, '\0') + "x"; },
         "Select an existing absolute working directory"},
        {"missing additional directory", [&](StartRequest& r) { r.additional_directories = {(dir / "nope").string()}; },
         "Additional working directories must exist and be absolute"},
        {"129 additional directories", [&](StartRequest& r) { r.additional_directories = many; },
         "Too many working directories"},
        {"129 with one missing", [&](StartRequest& r) { r.additional_directories = many_with_missing; },
         "Additional working directories must exist and be absolute"},
        {"adapter with a capital", [](StartRequest& r) { r.runtime.adapter = "Codex"; }, "Unsupported runtime adapter"},
        {"missing executable", [&](StartRequest& r) { r.runtime.executable = (dir / "no-agent").string(); },
         "Runtime executable not found or not executable: " + (dir / "no-agent").string()},
        // The long-lived adapters pass the checks (1 MiB exactly, a linked
        // directory) and are then refused by their own argument rules.
        {"native adapter",
         [&](StartRequest& r) {
             r.runtime.adapter = "pi";
             r.runtime.args = {};
             // Without a slash the model breaks the adapter's own rule, so the refusal comes from
             // there and not from the general checks.
             r.model = "no-provider";
             r.prompt = exactly_one_mib;
             r.directory = (dir / "link").string();
         },
         "Pi models must use provider/model format."},
        {"native adapter with bad arguments",
         [](StartRequest& r) {
             r.runtime.adapter = "kimi";
             r.runtime.args = {"--yolo"};
         },
         "Kimi ACP manages its own protocol arguments; clear additional CLI arguments and select the model in the "
         "app"},
        // Arguments are checked before the executable is looked up.
        {"native adapter with bad arguments and no executable",
         [&](StartRequest& r) {
             r.runtime.adapter = "codex";
             r.runtime.args = {"--sandbox", "read-only"};
             r.runtime.executable = (dir / "no-agent").string();
         },
         "Codex app-server does not support launch argument --sandbox. Supported arguments are -c/--config, "
         "--enable/--disable, --strict-config, and --profile; messages, sessions, directories, and permissions are "
         "managed by the app."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so that no edit carries over to the next one.
        auto request = agent_request("run-1", "m1", "true", dir / "real");
        c.edit(request);
        const auto started = bench.start(request);
        ASSERT_FALSE(started.has_value());
        EXPECT_EQ(started.error(), c.message);
        EXPECT_EQ(bench.live_turns(), 0u);  // the member may start again at once
    }
    // One bench serves all the cases, so this covers each of them: a refusal is only returned to
    // the caller, and neither an event nor a trace directory is left behind.
    EXPECT_TRUE(bench.log.events().empty());
    EXPECT_FALSE(fs::exists(bench.data.path() / "traces"));
}

TEST(TurnLaunch, AFileThatCannotBeExecutedFailsToStart) {
    TurnBench bench;
    const auto script = bench.work.path() / "no-interpreter";
    veltrane::testing::write_file(script, "echo this has no interpreter line\n");
    // The file may be executed, so it passes the check for an executable. The failure comes later
    // from exec itself, which answers ENOEXEC, error 8, for a text file without an interpreter
    // line.
    fs::permissions(script, fs::perms::owner_all);
    auto request = agent_request("run-1", "m1", "true", bench.work.path());
    request.runtime.executable = script.string();
    EXPECT_EQ(bench.start(request).error(), "Could not start Fake Agent: Exec format error (os error 8)");
    EXPECT_EQ(bench.live_turns(), 0u);
}

// The full access default is given only to the harness runtime, and only when the application has
// no value of its own and the request carries no permission profile. An empty value counts as the
// application's own.
TEST(TurnLaunch, TheAgentGetsItsEnvironmentAndWorkingDirectory) {
    struct Case {
        const char* name;
        std::optional<std::string> own_mode;  // the application's own DSH_PERMISSION_MODE
        bool generic_profile;
        std::string runtime_id;
        std::string expected_mode;
    };
    const Case cases[] = {
        {"harness without profile", std::nullopt, false, "deepseek-harness", "danger-full-access"},
        {"harness with own value", "plan", false, "deepseek-harness", "plan"},
        {"harness with own empty value", "", false, "deepseek-harness", ""},
        {"harness with a profile", std::nullopt, true, "deepseek-harness", "unset"},
        {"another generic runtime", std::nullopt, false, "other-agent", "unset"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The variable is set in the test process before the launch. The other branch clears it,
        // so a value from an earlier case cannot leak into this one.
        if (c.own_mode) {
            ::setenv("DSH_PERMISSION_MODE", c.own_mode->c_str(), 1);
        } else {
            ::unsetenv("DSH_PERMISSION_MODE");
        }
        TurnBench bench;
        // The form ${NAME-unset}, without a colon, prints "unset" only for a missing variable; an
        // empty one prints nothing. That keeps the case with an empty value apart from the ones
        // without any.
        auto request = agent_request("run-1", "m1",
                                     "printf '%s|%s|%s|' \"${DSH_PERMISSION_MODE-unset}\" \"$NO_COLOR\" \"$PWD\"; "
                                     "case \":$PATH:\" in *:/usr/bin:*) echo path-ok;; esac",
                                     bench.work.path());
        request.runtime.id = c.runtime_id;
        // A profile with default content is enough: its presence alone keeps the default mode from
        // being set.
        if (c.generic_profile) {
            request.runtime.permissions.emplace();
            request.runtime.permissions->set(generic::GenericPermissions{});
        }
        ASSERT_TRUE(bench.start(request));
        auto outcome = bench.wait_for_outcome();
        ASSERT_TRUE(outcome);
        // The output may arrive in several events, so the pieces are joined before the comparison.
        std::string output;
        for (const auto& event : bench.log.events()) {
            if (event.kind == RuntimeEventKind::stdout_) output += event.text;
        }
        // The directory is compared in canonical form, with links resolved. With the value "plan"
        // the output starts with "plan|1|".
        EXPECT_EQ(output, c.expected_mode + "|1|" + fs::canonical(bench.work.path()).string() + "|path-ok\n");
    }
    ::unsetenv("DSH_PERMISSION_MODE");
}

TEST(TurnLaunch, AStopBeforeTheLaunchIsRecordedAsACanceledStart) {
    TurnBench bench;
    const auto request = agent_request("run-1", "m1", "touch ran", bench.work.path());
    auto reservation = admit_turn(bench.manager, request);
    ASSERT_TRUE(reservation);
    // Set between admission and launch, so the launch job finds the stop already there when it
    // begins.
    reservation->turn().stopping.store(true);
    // Fetched now, because the key made of run and member is gone from the table once the start
    // has returned.
    auto pending = bench.manager.live_turns->lock().value()->at("run-1:m1");

    // Even a request the checks would refuse: the stop outranks the failure.
    auto disabled = request;
    disabled.runtime.enabled = false;
    // A canceled start counts as success for the caller; the cancellation is reported as an event
    // instead.
    ASSERT_TRUE(start_run_blocking(bench.manager, disabled, bench.log.sink(), std::move(*reservation)));

    EXPECT_EQ(bench.live_turns(), 0u);
    // Whoever waits for this turn must be released even though no process ever ran.
    EXPECT_TRUE(**pending->finished.lock());
    const auto events = bench.log.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, RuntimeEventKind::stopped);
    EXPECT_EQ(events[0].text, "Runtime startup canceled before launching or sending input");
    // The canceled start has a trace as well, holding the same single event that was emitted.
    EXPECT_EQ(bench.trace_lines(request), std::vector<std::string>{core::runtime_event_to_json(events[0])});
    // The prompt would have created this file in the working directory, so its absence shows that
    // the agent was not run.
    EXPECT_FALSE(fs::exists(bench.work.path() / "ran"));
}

TEST(TurnLaunch, AStopWhileWaitingForTheGateCancelsTheStart) {
    TurnBench bench;
    std::atomic<bool> no_stop{false};
    // Held until the end of the test, so the start below has to wait at the gate and cannot get
    // through.
    auto other_launch = bench.manager.lifecycle->enter_for_launch(1s, no_stop);
    ASSERT_TRUE(other_launch);

    const auto request = agent_request("run-1", "m1", "touch ran", bench.work.path());
    auto reservation = admit_turn(bench.manager, request);
    ASSERT_TRUE(reservation);
    // Taken before the reservation is moved into the launch, since the stopper thread needs the
    // turn while the launch is waiting.
    LiveTurn& pending = reservation->turn();
    std::thread stopper([&] {
        // Gives the launch time to reach the gate, so that the stop arrives during the wait.
        std::this_thread::sleep_for(100ms);
        pending.stopping.store(true);
    });
    auto launched = start_run_blocking(bench.manager, request, bench.log.sink(), std::move(*reservation));
    stopper.join();
    ASSERT_TRUE(launched);
    ASSERT_EQ(bench.log.events().size(), 1u);
    EXPECT_EQ(bench.log.events()[0].text, std::string(kCanceledStartText));
}

TEST(TurnLaunch, ALaunchIsRefusedAtOnceDuringAnInstallButWaitsForAnotherLaunch) {
    TurnBench bench;
    auto install = bench.manager.lifecycle->try_enter(LifecycleGate::Holder::install);
    ASSERT_TRUE(install);
    // An install that holds the gate is not waited for: the start fails with the gate's own
    // message.
    EXPECT_EQ(bench.start(agent_request("run-1", "m1", "true", bench.work.path())).error(), std::string(kGateTaken));
    EXPECT_EQ(bench.live_turns(), 0u);
    // The gate must be free again before the second half can enter it as a launch.
    install->release();

    std::atomic<bool> no_stop{false};
    auto other_launch = bench.manager.lifecycle->enter_for_launch(1s, no_stop);
    std::thread finisher([&] {
        // Keeps the gate taken for a moment while the start below waits; the start succeeds only
        // after this release.
        std::this_thread::sleep_for(100ms);
        other_launch->release();
    });
    // The same run and member can be used again because the refused start left no live turn.
    EXPECT_TRUE(bench.start(agent_request("run-1", "m1", "true", bench.work.path())));
    finisher.join();
    EXPECT_TRUE(bench.wait_for_outcome());
}

}  // namespace
}  // namespace veltrane::runtime
