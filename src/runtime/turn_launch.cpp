/*
 * Carries one start request from its reservation to a running process, a native agent's turn or a
 * recorded cancellation. start_run_blocking calls launch, which enters the lifecycle gate, checks
 * the request and picks start_native_run or launch_process by adapter. A step here that finds the
 * reservation's stopping flag set returns success without launching, and start_run_blocking then
 * writes the canceled event. The lock on the live-turn table decides whether a stop meets the
 * pending turn or the running one.
 */
#include "runtime/turn_launch.hpp"

#include <sys/stat.h>

#include "core/process/child_process.hpp"
#include "core/text.hpp"
#include "discovery/search_path.hpp"
#include "runtime/admission.hpp"
#include "runtime/agent_adapter.hpp"
#include "runtime/generic/generic_turn.hpp"
#include "runtime/launch_arguments.hpp"
#include "runtime/native/native_adapters.hpp"
#include "runtime/native/native_start.hpp"
#include "runtime/trace_recorder.hpp"

namespace veltrane::runtime {

namespace {

using Result = std::expected<void, std::string>;

[[nodiscard]] Result refuse(std::string_view message) { return std::unexpected(std::string(message)); }

// Non-empty, absolute, and an existing directory (links followed). A text
// holding a NUL names no file: the system would read it cut short.
bool is_existing_absolute_directory(const std::string& path) {
    if (!path.starts_with('/') || path.find('\0') != std::string::npos) return false;
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Runs before anything is opened or spawned, so a refusal starts no process. The first failing
// check picks the message: a missing additional directory is reported even when the list is also
// too long.
[[nodiscard]] Result check_request(const StartRequest& request) {
    if (auto valid = validate_request_ids(request); !valid) return valid;
    if (!request.runtime.enabled) return refuse("Runtime is disabled");
    if (core::trim_unicode_whitespace(request.prompt).empty()) return refuse("Prompt cannot be empty");
    if (request.prompt.size() > kMaxPromptBytes) {
        return refuse(
            "Conversation context exceeds the 1 MiB per-message limit. Content was retained without truncation or "
            "starting a new session.");
    }
    if (!is_existing_absolute_directory(request.directory)) {
        return refuse("Select an existing absolute working directory");
    }
    for (const auto& directory : request.additional_directories) {
        if (!is_existing_absolute_directory(directory)) {
            return refuse("Additional working directories must exist and be absolute");
        }
    }
    if (request.additional_directories.size() > kMaxAdditionalDirectories) {
        return refuse("Too many working directories");
    }
    return {};
}

core::SpawnOptions turn_command(const StartRequest& request, std::string program, ArgumentList arguments) {
    core::SpawnOptions options;
    options.program = std::move(program);
    options.args = std::move(arguments);
    options.working_directory = request.directory;
    // With the null device as stdin, a program that reads it gets end of file at once instead of
    // waiting. The two pipes are taken by launch_process.
    options.stdin_mode = core::Stdio::null_device;
    options.stdout_mode = core::Stdio::pipe;
    options.stderr_mode = core::Stdio::pipe;
    core::use_agent_environment(options, discovery::extended_search_path());
    const AgentAdapter* adapter = find_agent_adapter(request.runtime.adapter);
    // The adapter's hook is optional and runs last, so it works on the environment already
    // prepared above.
    if (adapter != nullptr && adapter->environment != nullptr) adapter->environment(request.runtime, options);
    return options;
}

// Starts the turn's process and hands it to the runner. The table stays
// locked from the reservation check until the running turn has replaced the
// pending one, so a stop lands either before the start (nothing starts) or
// on the running turn (the runner stops it).
[[nodiscard]] Result launch_process(const RuntimeManager& manager, const StartRequest& request, RuntimeEventSink sink,
                                    StartupReservation& reservation) {
    auto program = discovery::resolve_runtime_executable(request.runtime.executable);
    if (!program) return std::unexpected(program.error());
    auto arguments = launch_arguments(request);
    if (!arguments) return std::unexpected(arguments.error());

    GenericTurn turn;
    turn.key = reservation.key();
    turn.live_turns = manager.live_turns;
    {
        auto table = manager.live_turns->lock();
        if (!table) return refuse(kProcessManagerUnavailable);
        // Without this check, a reservation that has lost its place could still put a running turn
        // into the table below.
        if (!reservation.is_current(**table)) return refuse("Runtime startup reservation is no longer valid");
        if (reservation.turn().stopping.load()) return {};  // canceled: settled by the caller

        // Opened before the spawn, so a trace that cannot be opened means no process is started.
        auto recorder = TraceRecorder::open(manager.data_dir, request, std::move(sink));
        if (!recorder) return std::unexpected(recorder.error());
        auto child = core::ChildProcess::spawn(turn_command(request, std::move(*program), std::move(*arguments)));
        if (!child) {
            return std::unexpected(core::fill("Could not start {}: {}",
                                              {request.runtime.name, core::os_error_text(child.error())}));
        }
        turn.stdout_stream = (*child)->take_stdout();
        if (!turn.stdout_stream) return refuse("Runtime stdout unavailable");
        turn.stderr_stream = (*child)->take_stderr();
        if (!turn.stderr_stream) return refuse("Runtime stderr unavailable");

        turn.child = std::move(*child);
        turn.recorder = std::move(*recorder);
        // The child handle is shared: the live turn in the table and the runner's GenericTurn
        // refer to the same process.
        turn.live_turn = std::make_shared<LiveTurn>(turn.child);
        insert_live_turn(**table, turn.key, turn.live_turn);
    }
    // The first event of the turn: the readers start only with the runner.
    turn.recorder->append_trace_event(core::RuntimeEventKind::started,
                                      core::fill("{} process started", {request.runtime.name}));
    // The turn moves to its own thread and must not be touched here afterwards; success is
    // reported while the process may still be running.
    spawn_generic_turn_thread(std::move(turn));
    return {};
}

// Everything up to the hand-off, with the gate held from the checks on.
[[nodiscard]] Result launch(const RuntimeManager& manager, const StartRequest& request, RuntimeEventSink sink,
                            StartupReservation& reservation) {
    // Skips the wait for the gate when a stop is already in; the empty success leaves the
    // cancellation to start_run_blocking.
    if (reservation.turn().stopping.load()) return {};

    LifecycleGate::Refusal refusal{};
    // The wait gets the stopping flag as well as a time limit, and refusal tells the outcomes
    // apart: a stop becomes an empty success, anything else the kGateTaken message. The gate stays
    // in scope until launch returns, so it covers the hand-off too.
    auto gate = manager.lifecycle->enter_for_launch(kLaunchGateWait, reservation.turn().stopping, &refusal);
    if (!gate) return refusal == LifecycleGate::Refusal::stopped ? Result{} : refuse(kGateTaken);

    if (auto checked = check_request(request); !checked) return checked;
    if (is_native_adapter(request.runtime.adapter)) return start_native_run(manager, request, std::move(sink), reservation);
    return launch_process(manager, request, std::move(sink), reservation);
}

}  // namespace

bool is_native_adapter(std::string_view adapter) { return find_native_adapter(adapter).has_value(); }

Result start_run_blocking(const RuntimeManager& manager, StartRequest request, RuntimeEventSink sink,
                          StartupReservation reservation) {
    // The sink is passed as a copy because a canceled start needs it again below.
    Result result = launch(manager, request, sink, reservation);

    // The lock taken in this condition lasts to the end of the whole if statement, so the stop
    // check, the removal and the canceled event happen under one hold of the table.
    if (auto table = manager.live_turns->lock(); !table) {
        result = refuse(kProcessManagerUnavailable);
    } else if (reservation.turn().stopping.load() && reservation.is_current(**table)) {
        // A stop that came before anything was launched outranks every
        // earlier failure: the member's trace says the start was canceled.
        remove_live_turn(**table, reservation.key());
        auto recorder = TraceRecorder::open(manager.data_dir, request, sink);
        // If the trace cannot be opened, a recorder with an empty descriptor takes the event, so
        // the start still ends as canceled and not as an error.
        auto canceled = recorder ? std::move(*recorder) : std::make_shared<TraceRecorder>(request, sink, core::UniqueFd());
        canceled->append_trace_event(core::RuntimeEventKind::stopped, std::string(kCanceledStartText));
        result = {};
    }
    reservation.release();
    return result;
}

}  // namespace veltrane::runtime
