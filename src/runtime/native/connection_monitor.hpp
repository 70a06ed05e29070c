// The monitor of one long-lived agent connection: the only place where a
// turn of the connection ends and where the connection itself ends.
//
// Every 25 ms a pass polls the current turn's outcome and records its final
// event; carries out a stop request or a failed trace by interrupting the
// turn once (and closing the connection when no outcome follows within
// 2 s); closes a connection that failed, asked to be killed, sat idle for
// more than 300 s or was marked closing by somebody else, walking the
// ladder orderly close, SIGTERM (after 150 ms when the adapter allows it
// and no turn is routed to it, else after 2 s), SIGKILL (900 ms later,
// then on every pass). Once the child has ended it reaps the child, lets
// the output readers drain what the child wrote, finishes the turn from what
// they read (so nothing of the turn's output follows its final event),
// removes its entry from the table and wakes whoever waits for the
// connection to be closed. A stopped turn keeps its conversation only when
// its connection goes on.
//
// The monitor also runs the reader of the child's standard error, which
// records what arrives while a turn is active as `stderr` events.
//
// Time comes from a MonitorClock, so tests can drive the passes at chosen
// instants. Every limit is strict: it is passed once more than its value
// has elapsed.
#pragma once

#include <atomic>
#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "core/process/child_process.hpp"
#include "core/unique_fd.hpp"
#include "runtime/live_turns.hpp"
#include "runtime/native/agent_connection.hpp"
#include "runtime/native/connection_table.hpp"
#include "runtime/native/monitor_clock.hpp"
#include "runtime/reader_thread.hpp"
#include "runtime/native/turn_route.hpp"

namespace veltrane::runtime {

inline constexpr std::chrono::milliseconds kMonitorPassInterval{25};
inline constexpr std::chrono::milliseconds kInterruptGrace{2000};
inline constexpr std::chrono::seconds kIdleConnectionLimit{300};
inline constexpr std::chrono::milliseconds kEarlyTerminateAfterClose{150};
inline constexpr std::chrono::milliseconds kLateTerminateAfterClose{2000};
inline constexpr std::chrono::milliseconds kKillAfterTerminate{900};

inline constexpr std::string_view kTurnTraceFailedText = "Native turn stopped because its trace could not be saved";
inline constexpr std::string_view kTurnInterruptedText = "Native turn interrupted; conversation retained";
inline constexpr std::string_view kTurnCompletedText = "Native Agent turn completed";
inline constexpr std::string_view kClosedAfterInterruptText = "Native connection closed after interrupt timeout";

// What the native start hands over; the monitor owns all of it.
struct MonitorInputs {
    ConnectionFingerprint fingerprint;
    std::shared_ptr<core::ChildProcess> child;  // its pipes taken out
    TurnRoute stderr_route;
    std::shared_ptr<LiveTurns> live_turns;
    std::shared_ptr<NativeConnectionEntry> entry;
    ReaderThread stdout_reader;  // the adapter's reader
    std::shared_ptr<NativeConnectionTable> table;
    core::UniqueFd stderr_pipe;
};

class ConnectionMonitor {
public:
    using TimePoint = MonitorClock::TimePoint;

    explicit ConnectionMonitor(MonitorInputs inputs);

    // Starts the standard-error reader; when no thread can be made for it,
    // the stream is closed instead (the child then loses its error output).
    void start_stderr_reader();

    // One pass at `now`. False once the child has ended and the clean-up
    // is done: the monitor is finished.
    bool pass(TimePoint now);

private:
    void clean_up();

    MonitorInputs in_;
    ReaderThread stderr_reader_;
    std::optional<TimePoint> last_outcome_at_;
    std::optional<TimePoint> close_started_at_;
    core::StopLadder ladder_{kKillAfterTerminate};
};

// Runs passes until the monitor is finished, sleeping between them.
void run_connection_monitor(ConnectionMonitor& monitor, MonitorClock& clock);

// Starts the monitor on a thread of its own (never joined). When the system
// refuses the thread, the child is killed and the monitor runs its last
// pass here; the error says so.
[[nodiscard]] std::expected<void, std::string> spawn_connection_monitor(MonitorInputs inputs,
                                                                        std::shared_ptr<MonitorClock> clock);

// Records the child's standard error as `stderr` events of the current turn
// while one is active: each read is cut after every line feed, a character
// split between two reads is held back for the next, and nothing waits for
// a line to end. Ends at the end of the stream, on a read error or when
// the drain ends it.
void read_stderr_lines(const TurnRoute& route, core::UniqueFd pipe, const core::OutputDrain& drain);

}  // namespace veltrane::runtime
