#include "runtime/generic/generic_turn.hpp"

#include <signal.h>

#include <optional>
#include <system_error>
#include <thread>

#include "core/text.hpp"
#include "runtime/generic/generic_output.hpp"
#include "runtime/reader_thread.hpp"

namespace veltrane::runtime {

namespace {

using Clock = std::chrono::steady_clock;
using core::RuntimeEventKind;

struct TurnEnd {
    std::optional<core::ExitStatus> status;  // absent when the status query failed
    int wait_error = 0;
};

// Polls until the child has ended, walking the stop ladder once a stop is
// asked for. The child is left unreaped, so its group id stays reserved.
TurnEnd wait_for_child(GenericTurn& turn, const bool& output_lost) {
    core::StopLadder ladder(kStopKillGrace);
    for (;;) {
        const auto now = Clock::now();
        if (turn.live_turn->stopping.load() || turn.recorder->trace_failed() || output_lost) {
            ladder.terminate(*turn.child, now);
        }
        ladder.step(*turn.child, now);
        auto polled = turn.child->poll_exit();
        if (!polled) return {std::nullopt, polled.error()};
        if (*polled) return {**polled, 0};
        std::this_thread::sleep_for(kTurnPollInterval);
    }
}

void record_outcome(GenericTurn& turn, const TurnEnd& end, bool output_lost) {
    std::optional<std::int32_t> exit_code;
    if (end.status && end.status->kind == core::ExitStatus::Kind::exited) exit_code = end.status->value;

    TraceRecorder& recorder = *turn.recorder;
    if (recorder.trace_failed()) {
        recorder.append_trace_event(RuntimeEventKind::failed, "Runtime stopped because its trace could not be saved",
                                    exit_code);
    } else if (output_lost) {
        recorder.append_trace_event(RuntimeEventKind::failed,
                                    "Runtime stopped because its output could not be read", exit_code);
    } else if (turn.live_turn->stopping.load()) {
        recorder.append_trace_event(RuntimeEventKind::stopped, "Runtime stopped", exit_code);
    } else if (!end.status) {
        recorder.append_trace_event(RuntimeEventKind::failed,
                                    core::fill("Runtime wait failed: {}", {core::os_error_text(end.wait_error)}));
    } else if (!end.status->success()) {
        recorder.append_trace_event(RuntimeEventKind::failed,
                                    core::fill("Runtime exited with {}", {core::describe_exit_status(*end.status)}),
                                    exit_code);
    } else {
        recorder.append_trace_event(RuntimeEventKind::completed, "Runtime completed", exit_code);
    }
}

// A reader on its own thread; none when no thread can be made.
ReaderThread start_reader(const std::shared_ptr<TraceRecorder>& recorder, RuntimeEventKind kind,
                          core::UniqueFd& stream) {
    auto reader = ReaderThread::start([recorder, kind, fd = std::move(stream)](const core::OutputDrain& drain) mutable {
        read_generic_output(*recorder, kind, std::move(fd), drain);
    });
    return reader ? std::move(*reader) : ReaderThread();
}

}  // namespace

void run_generic_turn(GenericTurn turn) {
    ReaderThread out_reader = start_reader(turn.recorder, RuntimeEventKind::stdout_, turn.stdout_stream);
    ReaderThread err_reader = start_reader(turn.recorder, RuntimeEventKind::stderr_, turn.stderr_stream);
    // A stream nobody reads would stall the agent: stop it instead.
    const bool output_lost = !out_reader.running() || !err_reader.running();
    turn.stdout_stream.reset();
    turn.stderr_stream.reset();

    const TurnEnd end = wait_for_child(turn, output_lost);
    if (end.status) {
        // The leader is a zombie that still holds the group id: end whatever
        // it left running in its group, then reap it.
        turn.child->signal_group(SIGKILL);
        turn.child->reap();
    } else {
        turn.child->kill_group_and_reap();
    }

    // Output still buffered is recorded before the outcome; a writer that
    // left the group does not hold the turn open past the drain limits.
    out_reader.begin_drain();
    err_reader.begin_drain();
    out_reader.finish();
    err_reader.finish();

    record_outcome(turn, end, output_lost);
    end_live_turn(*turn.live_turns, turn.key, *turn.live_turn);
}

void spawn_generic_turn_thread(GenericTurn turn) {
    auto shared = std::make_shared<GenericTurn>(std::move(turn));
    try {
        std::thread([shared] { run_generic_turn(std::move(*shared)); }).detach();
    } catch (const std::system_error&) {
        shared->child->kill_group_and_reap();
        shared->recorder->append_trace_event(RuntimeEventKind::failed,
                                             "Runtime stopped because its runner could not start");
        end_live_turn(*shared->live_turns, shared->key, *shared->live_turn);
    }
}

}  // namespace veltrane::runtime
