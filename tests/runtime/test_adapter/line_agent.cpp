/*
 * Drives one long-lived agent process over its input and output: command words go out as single
 * lines, and the agent's JSON lines come back through handle_message. The connection starts with
 * its first turn already running, but that prompt is written only when the agent reports ready;
 * later turns go through send_prompt. A finished turn leaves an outcome that poll_outcome hands
 * out once. One mutex guards the shared state, so a command and an incoming line are not handled
 * at the same time.
 */
#include "runtime/test_adapter/line_agent.hpp"

#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "runtime/native/agent_input.hpp"
#include "runtime/native/agent_connection.hpp"
#include "runtime/native/output_line.hpp"
#include "runtime/native/runtime_lines.hpp"
#include "runtime/native/turn_route.hpp"

namespace veltrane::testing {
using namespace ::veltrane::runtime;

namespace {

using core::Json;
using Result = std::expected<void, std::string>;

constexpr AgentReaderRules kReaderRules{
    {"Cannot read test agent output", "Test agent disconnected", "Test agent frame exceeds 4 MiB",
     "Test agent emitted invalid JSON"},
    BlankLines::skip};
constexpr AgentWriteTexts kWriteTexts{"Cannot write test agent request", "Test agent input disconnected"};

// One command line for the agent: newlines would end it early.
std::string command_line(std::string_view command, std::string_view text) {
    // The text "a\nb" under "steer" gives "steer a b" and a newline; an empty text gives the bare
    // word with no trailing space.
    std::string line(command);
    if (!text.empty()) {
        line += ' ';
        for (char c : text) line += (c == '\n' || c == '\r') ? ' ' : c;
    }
    line += '\n';
    return line;
}

class LineAgentConnection final : public AgentConnection {
public:
    // No prompt is written here: the agent has not reported ready yet, and handle_message sends it
    // when it does.
    LineAgentConnection(core::UniqueFd input, TurnHandle first_turn)
        : input_(std::move(input)), route_(new_turn_route(std::move(first_turn))) {}

    Result send_prompt(TurnHandle turn) override {
        std::lock_guard lock(mutex_);
        if (failed_) return std::unexpected("Test agent connection failed");
        if (turn_running_) return std::unexpected("Test agent already has an active turn");
        // The mutex stays held through the write below, so no reply to this prompt can be handled
        // before the route, the cleared outcome and the running flag are in place.
        route_to_turn(route_, turn);
        // An outcome of the previous turn that was not polled is dropped, or it would be taken for
        // this turn's.
        outcome_.reset();
        turn_running_ = true;
        return write(command_line("prompt", turn->request.prompt));
    }

    NativeTurnOutcome poll_outcome() override {
        std::lock_guard lock(mutex_);
        if (!outcome_) return TurnStillRunning{};
        // The exchange empties outcome_, so a second poll reports a running turn until another one
        // ends.
        return *std::exchange(outcome_, std::nullopt);
    }

    void interrupt() override {
        std::lock_guard lock(mutex_);
        // Open permission requests are forgotten at once, but the turn itself goes on until the
        // agent sends done or failed, or the reader ends.
        pending_.clear();
        if (turn_running_) (void)write(command_line("interrupt", ""));
    }

    Result steer(std::string input) override {
        std::lock_guard lock(mutex_);
        if (!turn_running_) return std::unexpected("Test agent has no active turn");
        return write(command_line("steer", input));
    }

    Result respond_permission(std::string request_id, std::optional<std::string> option_id) override {
        std::lock_guard lock(mutex_);
        if (!pending_.contains(request_id)) return std::unexpected("Test agent permission request is not pending");
        if (option_id && *option_id != "allow" && *option_id != "deny") {
            return std::unexpected("Permission option does not belong to this request");
        }
        // An answer to "p1" reads "answer p1 allow"; without a chosen option it reads "answer p1
        // -".
        if (auto written = write(command_line("answer", request_id + " " + option_id.value_or("-"))); !written) {
            return written;
        }
        // Forgotten only after the write succeeded: a failed write leaves the request open, while
        // a second answer to the same id is refused.
        pending_.erase(request_id);
        emit_line(route_, permission_answered_line(request_id, option_id));
        return {};
    }

    bool is_failed() override {
        std::lock_guard lock(mutex_);
        return failed_ || input_.broken();
    }

    bool needs_kill() override {
        std::lock_guard lock(mutex_);
        return needs_kill_;
    }

    void close() override {
        std::lock_guard lock(mutex_);
        if (close_sent_) return;
        // Set before the write, so close is attempted once even if that write fails.
        close_sent_ = true;
        (void)write(command_line("close", ""));
    }

    bool terminate_after_close() override { return true; }

    [[nodiscard]] Result begin_handshake() override { return {}; }  // the agent speaks first

    [[nodiscard]] Result handle_message(const Json& line) override {
        std::lock_guard lock(mutex_);
        const std::string type = line.value("type", "");
        if (type == "ready") {
            emit_line(route_, Json{{"type", "test.ready"}, {"pid", line.value("pid", 0)}});
            // The first turn's prompt goes out once the agent is ready.
            return write(command_line("prompt", current_turn(*route_.turn)->request.prompt));
        }
        if (type == "output") {
            emit_line(route_, line);
        } else if (type == "permission") {
            const std::string id = line.value("requestId", "");
            // Entered before the request is shown, so that its answer finds the id pending.
            pending_.insert(id);
            PermissionToolCall call;
            call.title = "test tool";
            PermissionRequest request;
            request.request_id = id;
            request.tool_call = call.to_json();
            request.options = {PermissionOption{"allow", "Allow", std::string(kAllowOnce)}.to_json(),
                               PermissionOption{"deny", "Deny", std::string(kRejectOnce)}.to_json()};
            emit_line(route_, request.to_json());
        } else if (type == "done") {
            end_turn(TurnCompleted{});
        } else if (type == "failed") {
            end_turn(TurnFailed{line.value("message", "")});
        } else if (type == "kill_me") {
            // Only raises the flag that needs_kill reports; the turn keeps running.
            needs_kill_ = true;
        } else {
            return std::unexpected("Test agent sent an unknown line");
        }
        return {};
    }

    void reader_ended(const std::string& message) override {
        std::lock_guard lock(mutex_);
        failed_ = true;
        end_turn(TurnFailed{message});
    }

private:
    // mutex_ held.
    [[nodiscard]] Result write(const std::string& line) {
        return input_.write_line(line, kWriteTexts);
    }

    // Call with mutex_ held. Does nothing when no turn runs: if done arrives and the reader then
    // ends, the stored outcome stays TurnCompleted and only is_failed shows the lost connection.
    void end_turn(NativeTurnOutcome outcome) {
        if (!turn_running_) return;
        turn_running_ = false;
        pending_.clear();
        outcome_ = std::move(outcome);
    }

    std::mutex mutex_;
    AgentInput input_;
    TurnRoute route_;
    bool turn_running_ = true;  // the first turn starts with the connection
    bool failed_ = false;
    bool needs_kill_ = false;
    bool close_sent_ = false;
    std::optional<NativeTurnOutcome> outcome_;
    // Ids asked by the agent and not yet answered; emptied by an interrupt and at the end of a
    // turn.
    std::set<std::string> pending_;
};

// Moves the pipe and the first turn out of start, which no longer holds them afterwards.
std::shared_ptr<AgentConnection> make_line_agent(NativeAdapterStart& start) {
    return std::make_shared<LineAgentConnection>(std::move(start.stdin_pipe), std::move(start.first_turn));
}

}  // namespace

void register_line_agent_adapter() {
    register_native_adapter(std::string(kLineAgentAdapter),
                            NativeAdapter{[](const StartRequest& request) -> ArgumentsOrRefusal {
                                              // The request's arguments are passed on unchanged;
                                              // this adapter refuses none.
                                              return request.runtime.args;
                                          },
                                          make_line_agent, kReaderRules});
}

std::filesystem::path line_agent_script() {
    return std::filesystem::path(VELTRANE_TEST_DIR) / "runtime" / "test_adapter" / "line-agent";
}

}  // namespace veltrane::testing
