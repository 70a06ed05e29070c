#include "runtime/native/connection_monitor.hpp"

#include <signal.h>

#include <system_error>
#include <thread>

#include "core/process/pipe_io.hpp"
#include "runtime/generic/generic_output.hpp"
#include "runtime/trace_recorder.hpp"

namespace veltrane::runtime {

namespace {

using Kind = core::RuntimeEventKind;

constexpr std::size_t kStderrReadBytes = 4096;

struct TurnEnd {
    Kind kind;
    std::string text;
};

// The final event of a turn whose outcome arrived. A stopped turn keeps its
// conversation only when the connection goes on: not once it failed, is
// closing (the interrupt timed out) or its child has ended.
TurnEnd end_of_answered_turn(const ActiveNativeTurn& turn, const NativeTurnOutcome& outcome, bool connection_lost) {
    if (turn.recorder->trace_failed()) return {Kind::failed, std::string(kTurnTraceFailedText)};
    if (turn.live_turn->stopping.load()) {
        return {Kind::stopped, std::string(connection_lost ? kClosedAfterInterruptText : kTurnInterruptedText)};
    }
    if (std::holds_alternative<TurnCompleted>(outcome)) return {Kind::completed, std::string(kTurnCompletedText)};
    return {Kind::failed, std::get<TurnFailed>(outcome).message};
}

// The final event of a turn still open when the child ended.
TurnEnd end_of_abandoned_turn(const ActiveNativeTurn& turn) {
    if (turn.live_turn->stopping.load()) return {Kind::stopped, std::string(kClosedAfterInterruptText)};
    return {Kind::failed, std::string(kDisconnectedText)};
}

// The final event of a turn still open when the child ended, from what its
// reader read up to the end of the child's output.
TurnEnd end_after_exit(const ActiveNativeTurn& turn, const NativeTurnOutcome& outcome) {
    if (std::holds_alternative<TurnStillRunning>(outcome)) return end_of_abandoned_turn(turn);
    return end_of_answered_turn(turn, outcome, /*connection_lost=*/true);
}

// The turn leaves the live-turn table and the connection, gets its last
// event, and its waiters wake.
void finish_turn(LiveTurnTable& live_turns, NativeConnectionEntry& entry, std::optional<ActiveNativeTurn>& turn,
                 TurnEnd end) {
    ActiveNativeTurn& active = *turn;
    entry.stderr_route.turn_active->store(false);
    remove_live_turn(live_turns, active.key);
    active.recorder->append_trace_event(end.kind, std::move(end.text));
    mark_turn_finished(*active.live_turn);
    turn.reset();
}

bool child_has_ended(core::ChildProcess& child) {
    const auto exit = child.poll_exit();
    return !exit || exit->has_value();
}

void record_stderr_piece(const TurnRoute& route, std::string_view piece) {
    if (piece.empty() || !route.turn_active->load()) return;
    if (auto recorder = current_recorder(*route.turn)) recorder->record_output_text(Kind::stderr_, piece);
}

}  // namespace

ConnectionMonitor::ConnectionMonitor(MonitorInputs inputs) : in_(std::move(inputs)) {}

void ConnectionMonitor::start_stderr_reader() {
    auto reader = ReaderThread::start(
        [route = in_.stderr_route, pipe = std::move(in_.stderr_pipe)](const core::OutputDrain& drain) mutable {
            read_stderr_lines(route, std::move(pipe), drain);
        });
    // Without a thread the body (and the pipe it holds) is gone already.
    if (reader) stderr_reader_ = std::move(*reader);
}

bool ConnectionMonitor::pass(TimePoint now) {
    NativeConnectionEntry& entry = *in_.entry;
    NativeConnection& connection = *entry.connection;
    core::ChildProcess& child = *in_.child;

    // The monitor must always be able to end its connection, so it goes on
    // with locks that an earlier holder left poisoned.
    auto live_turns = in_.live_turns->lock_anyway();
    auto turn = entry.turn.lock_anyway();

    if (turn->has_value()) {
        ActiveNativeTurn& active = **turn;
        if (active.live_turn->stopping.load() || active.recorder->trace_failed()) {
            if (!active.interrupted_at) {
                connection.interrupt();
                if (connection.is_failed()) child.signal_group(SIGKILL);
                active.interrupted_at = now;
            }
            if (now - *active.interrupted_at > kInterruptGrace) entry.closing.store(true);
        }
        if (connection.needs_kill()) {
            entry.closing.store(true);
            child.kill_group_and_reap();
            // Counted as closed and terminated: no close call, no SIGTERM.
            close_started_at_ = now;
            ladder_.mark_terminated(now);
        }
        const NativeTurnOutcome outcome = connection.poll_outcome();
        if (std::holds_alternative<TurnStillRunning>(outcome)) {
            last_outcome_at_.reset();
        } else if (connection.is_failed() && child_has_ended(child)) {
            // An agent that died (refusing to start, say) leaves why on its
            // standard error: clean_up below reads that first, then ends the turn.
        } else {
            const bool connection_lost = entry.closing.load() || connection.is_failed();
            finish_turn(*live_turns, entry, *turn, end_of_answered_turn(active, outcome, connection_lost));
            last_outcome_at_ = now;
        }
    }

    if (!turn->has_value() && last_outcome_at_ && now - *last_outcome_at_ > kIdleConnectionLimit) {
        entry.closing.store(true);
    }
    if (!turn->has_value() && connection.wants_fresh_process()) entry.closing.store(true);

    const bool failed = connection.is_failed();
    const auto exit = child.poll_exit();
    const bool ended = !exit || exit->has_value();
    if (ended || failed) entry.closing.store(true);
    if (ended) {
        // Nothing is left to close or signal, and an interrupt now would
        // only spoil what the child's last lines settle.
        {
            // Released in this order: the turn lock, then the live-turn table.
            auto released_turn = std::move(turn);
        }
        {
            auto released_turns = std::move(live_turns);
        }
        clean_up();
        return false;
    }

    const bool closing = entry.closing.load();
    if (closing && !close_started_at_) {
        connection.close();
        close_started_at_ = now;
    }
    if (closing && !turn->has_value()) connection.close();  // repeated on purpose: see NativeConnection::close

    if (close_started_at_ && now - *close_started_at_ > kEarlyTerminateAfterClose) {
        if (!turn->has_value() && connection.terminate_after_close()) {
            ladder_.terminate(child, now);
        } else if (now - *close_started_at_ > kLateTerminateAfterClose) {
            ladder_.terminate(child, now);
        }
    }
    ladder_.step(child, now);
    return true;
}

void ConnectionMonitor::clean_up() {
    in_.child->kill_group_and_reap();
    // What the child wrote before it ended is read first, without any lock
    // of the run manager held: its last lines may settle the turn.
    in_.stdout_reader.begin_drain();
    stderr_reader_.begin_drain();
    in_.stdout_reader.finish();
    stderr_reader_.finish();
    {
        auto live_turns = in_.live_turns->lock_anyway();
        auto turn = in_.entry->turn.lock_anyway();
        if (turn->has_value()) {
            const TurnEnd end = end_after_exit(**turn, in_.entry->connection->poll_outcome());
            finish_turn(*live_turns, *in_.entry, *turn, end);
        }
    }

    {
        auto table = in_.table->lock_anyway();
        const auto found = table->find(in_.fingerprint);
        if (found != table->end() && found->second == in_.entry) table->erase(found);
    }
    // The table is released first: an eviction holds the `closed` lock while
    // it takes the tables again, so the two must never nest the other way.
    mark_connection_closed(*in_.entry);
}

void run_connection_monitor(ConnectionMonitor& monitor, MonitorClock& clock) {
    while (monitor.pass(clock.now())) clock.sleep_for(kMonitorPassInterval);
}

std::expected<void, std::string> spawn_connection_monitor(MonitorInputs inputs, std::shared_ptr<MonitorClock> clock) {
    auto child = inputs.child;
    auto entry = inputs.entry;
    auto monitor = std::make_shared<ConnectionMonitor>(std::move(inputs));
    try {
        std::thread([monitor, clock] {
            monitor->start_stderr_reader();
            run_connection_monitor(*monitor, *clock);
        }).detach();
        return {};
    } catch (const std::system_error& failure) {
        // Nobody would watch the child: end it now, and let the monitor
        // finish the turn and the entry in one pass.
        entry->closing.store(true);
        child->kill_group_and_reap();
        while (monitor->pass(clock->now())) {
        }
        return std::unexpected(std::string(failure.what()));
    }
}

void read_stderr_lines(const TurnRoute& route, core::UniqueFd pipe, const core::OutputDrain& drain) {
    std::string pending;
    pending.reserve(kStderrReadBytes + 3);
    core::DrainPacer pacer(drain, pipe.get());
    for (;;) {
        const std::optional<core::WaitLimit> limit = pacer.next_wait();
        if (!limit) break;
        core::ReadResult read = core::read_some(pipe.get(), kStderrReadBytes, *limit);
        if (read.end == core::ReadEnd::stopped) continue;  // the drain began: read what is left
        if (read.end != core::ReadEnd::limit) break;
        pacer.took(read.bytes.size());
        pending += read.bytes;
        const std::string_view complete = std::string_view(pending).substr(0, complete_output_prefix(pending));
        std::size_t start = 0;
        while (start < complete.size()) {
            const auto feed = complete.find('\n', start);
            const std::size_t end = feed == std::string_view::npos ? complete.size() : feed + 1;
            record_stderr_piece(route, complete.substr(start, end - start));
            start = end;
        }
        pending.erase(0, complete.size());
    }
    record_stderr_piece(route, pending);
}

}  // namespace veltrane::runtime
