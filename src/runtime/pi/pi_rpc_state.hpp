// The protocol state of one Pi RPC connection and the limits it runs under.
//
// Every field is read and written with the connection's state lock held.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/json.hpp"
#include "runtime/native/agent_input.hpp"
#include "runtime/native/turn_route.hpp"
#include "runtime/native_connection.hpp"

namespace veltrane::runtime::pi {

using PiClock = std::chrono::steady_clock;

// The time limits of a connection. Tests shorten them or drive `now` by
// hand; `now` must keep pace with real time wherever `steer` waits.
struct PiRpcTimings {
    std::chrono::milliseconds startup_limit{30'000};
    std::chrono::milliseconds idle_limit{120'000};
    std::chrono::milliseconds idle_poll_interval{250};
    std::chrono::milliseconds steer_ack_limit{5'000};
    std::function<PiClock::time_point()> now = [] { return PiClock::now(); };
};

struct PiPendingCommand {
    std::string type;
    std::uint64_t generation = 0;
};

// The acknowledgement slot of one waiting `steer` call.
struct PiSteerAck {
    enum class Status { pending, accepted, rejected };
    Status status = Status::pending;
    std::string rejection;
};

struct PiRpcState {
    PiRpcState(core::UniqueFd pi_input, PiClock::time_point created)
        : input(std::make_unique<AgentInput>(std::move(pi_input))), created_at(created) {}

    std::unique_ptr<AgentInput> input;  // Pi's standard input, closed when the state goes
    std::optional<std::string> session_id;
    std::optional<std::string> last_stop_reason;
    NativeTurnOutcome outcome = TurnStillRunning{};
    PiClock::time_point created_at;
    std::optional<PiClock::time_point> idle_check_started_at;
    std::optional<PiClock::time_point> next_state_query_at;
    std::map<std::string, PiPendingCommand> pending_commands;
    std::map<std::string, core::Json> pending_confirmations;
    std::map<std::string, PiSteerAck> steer_acks;
    std::uint64_t turn_generation = 0;
    bool startup_done = false;
    bool agent_started = false;
    bool aborted = false;
    bool failed = false;
    bool state_query_in_flight = false;
    bool protocol_broken = false;
    // Pi may hold steering input of this turn that it has not delivered yet
    // (it accepted a steer, and no queue update since said its queue is empty).
    bool input_queued = false;
    // Pi refused clear_queue in this turn: a Pi that has no such command.
    bool queue_clear_refused = false;
    // Pi announced that it retries the failed model request of this turn
    // (auto_retry_start) and has neither started the retry nor given up:
    // its idleness in the meantime does not end the turn.
    bool retrying = false;

    bool turn_running() const { return std::holds_alternative<TurnStillRunning>(outcome); }
};

// What handling a line or an operation needs besides the state itself.
struct PiRpcContext {
    PiRpcState& state;
    const TurnRoute& route;
    std::condition_variable& state_changed;
    const PiRpcTimings& timings;
    PiClock::time_point now;
};

inline constexpr std::size_t kMaxPendingConfirmations = 128;

}  // namespace veltrane::runtime::pi
