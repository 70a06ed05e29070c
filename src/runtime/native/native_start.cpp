/*
 * Puts one turn on an agent connection. The entry function settles everything that needs no lock
 * (adapter, arguments, executable, prompt size), opens the turn and passes it to a short-lived
 * object that decides under both table locks. That object either sends the prompt over a live
 * connection with the same fingerprint or spawns a child, after closing connections that stand in
 * the way. The locks are dropped while it waits for such a close, so the stop request and the
 * table size are looked at again afterwards. A new entry is in both tables before its monitor
 * starts.
 */
#include "runtime/native/native_start.hpp"

#include <optional>
#include <vector>

#include "core/process/child_process.hpp"
#include "core/text.hpp"
#include "discovery/search_path.hpp"
#include "runtime/admission.hpp"
#include "runtime/native/connection_monitor.hpp"
#include "runtime/native/connection_table.hpp"
#include "runtime/native/native_adapters.hpp"
#include "runtime/native/output_line.hpp"
#include "runtime/native/runtime_lines.hpp"
#include "runtime/turn.hpp"
#include "runtime/turn_launch.hpp"

namespace veltrane::runtime {

namespace {

using Result = std::expected<void, std::string>;
using Kind = core::RuntimeEventKind;
using ProcessesLock = std::optional<LiveTurns::Guard>;
using TableLock = std::optional<core::PoisonableMutex<NativeConnectionMap>::Guard>;

constexpr std::string_view kTableUnavailable = "Native connection manager unavailable";
constexpr std::string_view kTurnStateUnavailable = "Native turn state unavailable";
constexpr std::string_view kClosedStateUnavailable = "Native connection state unavailable";
constexpr std::string_view kCleanupUnavailable = "Native connection cleanup unavailable";

[[nodiscard]] Result refuse(std::string_view message) { return std::unexpected(std::string(message)); }

// One call of start_native_run, from the moment its turn exists.
class NativeStart {
public:
    NativeStart(const RuntimeManager& manager, StartupReservation& reservation, NativeAdapter adapter,
                std::string program, ArgumentList arguments, TurnHandle turn)
        : manager_(manager),
          reservation_(reservation),
          turn_(std::move(turn)),
          request_(turn_->request),
          recorder_(*turn_->recorder),
          adapter_(std::move(adapter)),
          program_(std::move(program)),
          arguments_(std::move(arguments)),
          fingerprint_(connection_fingerprint(request_)),
          key_(turn_key(request_.run_id, request_.member_id)) {}

    // The guards taken here are kept in members, so the lookup and what follows from it happen as
    // one step; only the waits inside create() interrupt them. Whatever is still locked on return
    // is released when the object is destroyed.
    [[nodiscard]] Result run() {
        if (auto locked = lock_tables(); !locked) return locked;
        if (!reservation_.is_current(**live_turns_)) return refuse("Native startup reservation is no longer valid");
        // A stop that came first is no error: the empty result means success with nothing started.
        if (stopping()) return {};
        const auto found = (*table_)->find(fingerprint_);
        // A connection that wants a fresh process is closed by create(),
        // as any other connection of the member.
        if (found != (*table_)->end() && !found->second->connection->wants_fresh_process()) {
            return reuse(found->second);
        }
        return create();
    }

private:
    bool stopping() const { return reservation_.turn().stopping.load(); }

    // The live-turn table, then the connection table.
    [[nodiscard]] Result lock_tables() {
        // Call this only while both optionals are empty, at the beginning or after
        // unlock_tables(). If the second lock fails, the first stays in its member until the
        // object is destroyed.
        auto live_turns = manager_.live_turns->lock();
        if (!live_turns) return refuse(kProcessManagerUnavailable);
        live_turns_.emplace(std::move(*live_turns));
        auto table = manager_.native_connections->lock();
        if (!table) return refuse(kTableUnavailable);
        table_.emplace(std::move(*table));
        return {};
    }

    // Iterators and references into either map must not be used past this call. Callers that go on
    // with an entry hold their own shared_ptr to it.
    void unlock_tables() {
        table_.reset();
        live_turns_.reset();
    }

    // Runs with both table locks held and keeps the entry's turn lock to the end, so whoever takes
    // that lock sees the connection either idle or with the turn fully in place. The turn is made
    // visible first and undone if the prompt cannot be sent.
    [[nodiscard]] Result reuse(const std::shared_ptr<NativeConnectionEntry>& entry) {
        // `closing` is never cleared, so such an entry cannot recover. The request is refused
        // rather than given a second child, because the entry still occupies this fingerprint in
        // the table.
        if (entry->closing.load() || entry->connection->is_failed()) {
            return refuse("Native connection is disconnecting; wait for cleanup and retry. This prompt was not sent");
        }
        auto turn = entry->turn.lock();
        if (!turn) return refuse(kTurnStateUnavailable);
        // `turn` is an expected guard around an optional: the first test was for a poisoned lock,
        // this one is for a turn in progress.
        if (turn.value()->has_value()) return refuse("This native conversation already has an active turn");

        auto live_turn = std::make_shared<LiveTurn>(entry->child, entry->connection);
        insert_live_turn(**live_turns_, key_, live_turn);
        // Routing and the started event come before send_prompt, since the agent may answer at
        // once. Its standard error then already belongs to this turn, and the started event
        // precedes the output in the trace.
        route_to_turn(entry->stderr_route, turn_);
        recorder_.append_trace_event(Kind::started, core::fill("{} native session continued", {request_.runtime.name}));
        auto sent = entry->connection->send_prompt(turn_);
        if (!sent) {
            // Takes back the steps above: the live turn leaves its table and the standard-error
            // route is switched off. The entry's own `turn` was not set yet, so it stays empty.
            remove_live_turn(**live_turns_, key_);
            entry->stderr_route.turn_active->store(false);
            recorder_.append_trace_event(Kind::failed, sent.error());
            // After a failed send no later request may pick this connection; the check at the top
            // of reuse() now turns them away.
            entry->closing.store(true);
            mark_turn_finished(*live_turn);
            return std::unexpected(std::move(sent.error()));
        }
        **turn = ActiveNativeTurn{key_, std::nullopt, std::move(live_turn), turn_->recorder};
        return {};
    }

    [[nodiscard]] Result create() {
        // When stopping() is what ends the function, `closed` holds success, so the caller sees a
        // quiet stop rather than an error. The same holds for `room` below.
        if (auto closed = close_own_other_connections(); !closed || stopping()) return closed;
        // Counted after the member's own connections were dealt with. With 15 entries the start
        // goes straight on; with 16 one idle connection has to go first.
        if ((*table_)->size() >= kMaxNativeConnections) {
            if (auto room = make_room(); !room || stopping()) return room;
        }
        return start_child();
    }

    // The member's connections under another configuration: refused while
    // one carries a turn, else closed and waited for.
    [[nodiscard]] Result close_own_other_connections() {
        std::vector<std::shared_ptr<NativeConnectionEntry>> closing;
        // Fingerprints are not compared, so this also catches the entry with this very fingerprint
        // that run() passed over because it wants a fresh process.
        for (const auto& [fingerprint, entry] : **table_) {
            if (entry->task_id != request_.task_id || entry->member_id != request_.member_id) continue;
            auto turn = entry->turn.lock();
            if (!turn) return refuse(kTurnStateUnavailable);
            if (turn.value()->has_value()) {
                return refuse("This member already has an active native turn under another configuration");
            }
            // Set while the turn lock is still held, so no turn can slip in between finding the
            // connection idle and marking it.
            entry->closing.store(true);
            closing.push_back(entry);
        }
        // Nothing to wait for: the table locks were not released, and what run() checked still
        // holds.
        if (closing.empty()) return {};

        // A monitor needs the connection table to remove its entry, so waiting with the locks held
        // would block the very cleanup being waited for, and other starts too.
        unlock_tables();
        for (const auto& entry : closing) {
            auto closed = entry->closed.lock();
            if (!closed) return refuse(kClosedStateUnavailable);
            // Each entry gets a fresh limit of 4 seconds. All were marked before the first wait,
            // so they can close side by side, and the first one to exceed its limit ends this
            // start.
            auto waited = wait_connection_closed(*entry, *closed);
            if (!waited) return refuse(kCleanupUnavailable);
            if (!*waited) {
                return refuse("Previous native connection is still closing; retry after cleanup. This prompt was not sent");
            }
        }
        return lock_tables();
    }

    // Closes one idle connection and waits for it; at most one per call.
    [[nodiscard]] Result make_room() {
        // May return an entry that another start has already marked; both then wait for the same
        // close. Nothing is found when each connection carries a turn or has a poisoned turn lock.
        auto idle = find_idle_connection(**table_);
        if (!idle) return refuse("Maximum of 16 active native connections reached");
        idle->closing.store(true);
        unlock_tables();

        // `idle` is a shared handle declared before this guard, so the entry and its mutex outlive
        // the lock even once the monitor has removed the entry from the table.
        auto closed = idle->closed.lock();
        if (!closed) return refuse(kClosedStateUnavailable);
        auto waited = wait_connection_closed(*idle, *closed);
        if (!waited) return refuse(kCleanupUnavailable);
        if (!*waited) {
            return refuse("Idle native connection is still closing; retry after cleanup. This prompt was not sent");
        }
        // Retaken while the closed lock is still held (its monitor is done with it).
        if (auto locked = lock_tables(); !locked) return locked;
        // Another start may have taken the free place while no lock was held: 16 entries fell to
        // 15 and are 16 again. The start then gives up instead of evicting a second connection.
        if ((*table_)->size() >= kMaxNativeConnections) {
            return refuse("Native connection limit reached; this prompt was not sent");
        }
        return {};
    }

    core::SpawnOptions child_command() const {
        core::SpawnOptions options;
        options.program = program_;
        options.args = arguments_;
        options.working_directory = request_.directory;
        // All three streams must be pipes, because start_child() refuses a child that lacks any of
        // them.
        options.stdin_mode = core::Stdio::pipe;
        options.stdout_mode = core::Stdio::pipe;
        options.stderr_mode = core::Stdio::pipe;
        core::use_agent_environment(options, discovery::extended_search_path());
        return options;
    }

    // Entered with both table locks held, which are kept until the entry is in place, so the size
    // checked in create() cannot change during the spawn.
    [[nodiscard]] Result start_child() {
        auto spawned = core::ChildProcess::spawn(child_command());
        if (!spawned) return std::unexpected(could_not_start(core::os_error_text(spawned.error())));
        std::shared_ptr<core::ChildProcess> child = std::move(*spawned);
        // Dropping the child on a refusal below kills its group and reaps it.
        core::UniqueFd input = child->take_stdin();
        if (!input) return refuse("Native stdin unavailable");
        core::UniqueFd output = child->take_stdout();
        if (!output) return refuse("Native stdout unavailable");
        core::UniqueFd errors = child->take_stderr();
        if (!errors) return refuse("Native stderr unavailable");

        // Recorded before the connection and its reader exist, so the agent's first output cannot
        // come ahead of it in the trace.
        recorder_.append_trace_event(Kind::started, core::fill("{} native connection started", {request_.runtime.name}));
        if (!request_.additional_directories.empty()) {
            emit_line(recorder_, workspace_context_line(request_.directory, request_.additional_directories));
        }
        // Input and output move into the connection and its reader, while `errors` stays here for
        // the monitor.
        auto connected =
            connect(adapter_, NativeAdapterStart{std::move(input), std::move(output), turn_, manager_.data_dir});
        if (!connected) {
            // No monitor exists yet to end the child, so it is ended here, before the failure is
            // recorded.
            child->kill_group_and_reap();
            std::string message = could_not_start(connected.error());
            recorder_.append_trace_event(Kind::failed, message);
            return std::unexpected(std::move(message));
        }

        auto live_turn = std::make_shared<LiveTurn>(child, connected->connection);
        // The entry and the monitor get copies of one route whose state sits behind pointers. That
        // is how a later reuse() can point the monitor's copy at the next turn through the entry's
        // const member.
        TurnRoute stderr_route = new_turn_route(turn_);
        auto entry = std::make_shared<NativeConnectionEntry>(
            request_.task_id, request_.member_id, connected->connection, stderr_route,
            ActiveNativeTurn{key_, std::nullopt, live_turn, turn_->recorder}, child);
        // Both inserts happen before either lock is released, so nobody holding the two locks
        // finds the turn without its connection.
        insert_live_turn(**live_turns_, key_, live_turn);
        (*table_)->insert_or_assign(fingerprint_, entry);
        unlock_tables();

        // Started after the entry is published, because removing that entry is the monitor's task,
        // and with the tables unlocked, because it needs them. It takes over the child handle, the
        // output reader and the standard-error pipe.
        auto monitored = spawn_connection_monitor(
            MonitorInputs{
                .fingerprint = fingerprint_,
                .child = std::move(child),
                .stderr_route = std::move(stderr_route),
                .live_turns = manager_.live_turns,
                .entry = std::move(entry),
                .stdout_reader = std::move(connected->reader),
                .table = manager_.native_connections,
                .stderr_pipe = std::move(errors),
            },
            connection_monitor_clock());
        if (!monitored) return std::unexpected(could_not_start(monitored.error()));
        return {};
    }

    std::string could_not_start(std::string_view reason) const {
        return core::fill("Could not start {}: {}", {request_.runtime.name, reason});
    }

    const RuntimeManager& manager_;
    StartupReservation& reservation_;
    // Must stay declared before request_ and recorder_: members are initialised in declaration
    // order, and both are references reached through this handle.
    const TurnHandle turn_;
    const StartRequest& request_;  // the turn's
    TraceRecorder& recorder_;      // the turn's
    NativeAdapter adapter_;
    std::string program_;
    ArgumentList arguments_;
    const ConnectionFingerprint fingerprint_;
    const std::string key_;
    // Declared before table_, so destruction releases the connection table first, as
    // unlock_tables() does.
    ProcessesLock live_turns_;
    TableLock table_;
};

}  // namespace

// The directories are appended as a JSON array, such as ["/a","/b c"], so that spaces, quotes or
// line breaks in a path cannot blur where it ends.
std::string prompt_with_workspace_roots(const StartRequest& request) {
    std::string prompt = request.prompt;
    prompt += kWorkspaceRootsIntro;
    prompt += core::write_json_compact(core::Json(request.additional_directories));
    prompt += kWorkspaceRootsOutro;
    return prompt;
}

// The refusals up to open_turn leave no turn behind. After it, the request lives in the turn, and
// NativeStart works on that copy.
std::expected<void, std::string> start_native_run(const RuntimeManager& manager, StartRequest request,
                                                  RuntimeEventSink sink, StartupReservation& reservation) {
    auto adapter = find_native_adapter(request.runtime.adapter);
    if (!adapter) return refuse("Unknown native adapter");
    if (adapter->roots_in_prompt && !request.additional_directories.empty()) {
        // Has to precede the argument list and the size check, so both see the prompt with the
        // directories in it.
        request.prompt = prompt_with_workspace_roots(request);
    }
    // Built once, from the prompt the agent will get, and checked before
    // anything else of the agent, its executable included.
    auto arguments = adapter->launch_arguments(request);
    if (!arguments) return std::unexpected(arguments.error());
    auto program = discovery::resolve_runtime_executable(request.runtime.executable);
    if (!program) return std::unexpected(program.error());
    // Counts bytes, not characters. A prompt of exactly the limit passes and one byte more is
    // refused, so added directories can push an accepted prompt over.
    if (request.prompt.size() > kMaxPromptBytes) {
        return refuse("Prompt and workspace context exceed the 1 MiB request limit; input was not sent");
    }
    // Calling an empty std::function would throw in connect(), after a child had already been
    // spawned.
    if (!adapter->make_connection) return refuse("Native agent connections are not available in this build");

    auto turn = open_turn(manager.data_dir, std::move(request), std::move(sink));
    if (!turn) return std::unexpected(turn.error());
    NativeStart start(manager, reservation, std::move(*adapter), std::move(*program), std::move(*arguments),
                      std::move(*turn));
    return start.run();
}

}  // namespace veltrane::runtime
