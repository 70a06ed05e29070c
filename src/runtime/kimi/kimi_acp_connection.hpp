// One long-lived Kimi Code CLI process per conversation, driven over the
// Agent Client Protocol version 1 (JSON-RPC 2.0, one compact object per
// line on the child's standard input and output).
//
// The connection is shared by the run manager's entry and its reader
// thread. The reader thread opens the conversation (initialize, session,
// approval mode, model, reasoning effort) and sends the first turn's prompt
// by itself; later turns arrive through send_prompt. The page learns about
// the conversation only from synthetic output lines: "kimi.session",
// "kimi.acp.update", "kimi.prompt_completed" and the shared "runtime."
// lines; the raw protocol traffic is never recorded.
//
// Locks: one state lock guards all protocol state, and every write to the
// child's input happens while it is held; lines are emitted inside it (the recorder's locks come
// after it) except the two kinds that the reader emits after releasing it.
// `failed` is read without any lock.
#pragma once

#include <atomic>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "core/json.hpp"
#include "core/sync.hpp"
#include "core/unique_fd.hpp"
#include "runtime/kimi/kimi_acp_state.hpp"
#include "runtime/native/agent_input.hpp"
#include "runtime/reader_thread.hpp"
#include "runtime/native/turn_route.hpp"
#include "runtime/native/agent_connection.hpp"

namespace veltrane::runtime::kimi {

inline constexpr auto kKimiSetupStageLimit = std::chrono::seconds(30);

inline constexpr AgentReaderRules kReaderRules{
    .messages =
        {
            .read_error = "Cannot read Kimi ACP output",
            .end_of_stream = "Kimi ACP disconnected before completing the prompt",
            .line_too_long = "Kimi ACP frame exceeds the 4 MiB limit",
            .invalid_json = "Kimi emitted invalid ACP JSON; requires Kimi Code CLI with ACP protocol version 1",
        },
    .blank_lines = BlankLines::parse,
};

class KimiAcpConnection final : public AgentConnection {
public:
    using Now = std::function<KimiClock::time_point()>;

    // `child_stdin` must be non-blocking (as ChildProcess gives it). `now` is
    // the clock of the setup deadline.
    KimiAcpConnection(core::UniqueFd child_stdin, TurnHandle first_turn, std::filesystem::path data_dir,
                      Now now = &KimiClock::now);

    [[nodiscard]] std::expected<void, std::string> send_prompt(TurnHandle turn) override;
    NativeTurnOutcome poll_outcome() override;
    void interrupt() override;
    [[nodiscard]] std::expected<void, std::string> steer(std::string input) override;
    [[nodiscard]] std::expected<void, std::string> respond_permission(std::string request_id,
                                                        std::optional<std::string> option_id) override;
    bool is_failed() override { return failed_.load(); }
    bool needs_kill() override { return false; }
    void close() override;
    bool terminate_after_close() override;

    // The reader thread's side: initialize opens the conversation; every
    // message is handled under the state lock and its line, if any, emitted
    // after; the first failure (the end of the output among them) ends it.
    [[nodiscard]] std::expected<void, std::string> begin_handshake() override;
    [[nodiscard]] std::expected<void, std::string> handle_message(const core::Json& message) override;
    void reader_ended(const std::string& message) override;

private:
    // A line to emit once the state lock is released.
    using Deferred = std::optional<core::Json>;
    using Handled = std::expected<Deferred, std::string>;
    using Guard = core::PoisonableMutex<KimiAcpState>::Guard;

    // The turn now routed to the connection.
    TurnHandle routed_turn() const;
    void emit(const core::Json& line) const;

    // Writes one message to the agent; the state lock is held.
    [[nodiscard]] std::expected<void, std::string> write(const core::Json& message);
    [[nodiscard]] std::expected<void, std::string> send_request(KimiAcpState& state, KimiStage stage, std::string_view method,
                                                  core::Json params);

    [[nodiscard]] Handled dispatch_message(const core::Json& message);
    [[nodiscard]] Handled handle_response(KimiAcpState& state, const core::Json& message);
    [[nodiscard]] Handled handle_update(KimiAcpState& state, const core::Json& message);
    [[nodiscard]] Handled handle_permission_request(KimiAcpState& state, const core::Json& message);

    // Setup stages (the response to the stage's request has arrived).
    [[nodiscard]] std::expected<void, std::string> on_initialized(KimiAcpState& state, const core::Json& result);
    [[nodiscard]] std::expected<void, std::string> on_session_opened(KimiAcpState& state, const core::Json& result);
    [[nodiscard]] std::expected<void, std::string> on_mode_set(KimiAcpState& state);
    [[nodiscard]] std::expected<void, std::string> on_model_set(KimiAcpState& state, const core::Json& result);
    [[nodiscard]] std::expected<void, std::string> set_reasoning_effort(KimiAcpState& state);
    [[nodiscard]] std::expected<void, std::string> on_thought_level_set(KimiAcpState& state, const core::Json& result);
    void on_prompt_finished(KimiAcpState& state, const core::Json& result);
    [[nodiscard]] std::expected<void, std::string> send_prompt_request(KimiAcpState& state);
    void emit_session_lines(const KimiAcpState& state, bool resumed) const;

    // Answers the other pending requests after a whole-session approval.
    [[nodiscard]] std::expected<void, std::string> answer_pending_automatically(KimiAcpState& state);

    const TurnRoute route_;
    const std::filesystem::path data_dir_;
    const Now now_;
    AgentInput input_;
    core::PoisonableMutex<KimiAcpState> state_;
    std::atomic<bool> failed_{false};
};

}  // namespace veltrane::runtime::kimi
