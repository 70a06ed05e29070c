/*
 * Advances a connection's state by one app-server message at a time, while the caller holds the
 * state lock. A message is sorted by its id and method into a reply to a steer or control request,
 * a reply to the current lifecycle request, a request from the server, or a notification.
 * Lifecycle replies lead from initialize to thread to turn, the first two sending the next
 * request; notifications then supply the output and finally the turn's outcome. Messages that
 * belong to another turn are mostly dropped as handled, while a message that makes it impossible
 * to go on returns an error text.
 */
#include "runtime/codex/codex_messages.hpp"

#include "core/app_version.hpp"
#include "core/ids.hpp"
#include "core/json_members.hpp"
#include "core/text.hpp"
#include "runtime/codex/codex_lines.hpp"
#include "runtime/codex/codex_request_params.hpp"
#include "runtime/native/runtime_lines.hpp"

namespace veltrane::runtime::codex {
namespace {

using core::as_text;
using core::Json;
using core::member_or_null;
using core::text_member;

[[nodiscard]] CodexResult failure(std::string text) { return std::unexpected(std::move(text)); }

// A message's id or thread equals the connection's when both are the same
// text or both are absent.
bool same_id(const std::optional<std::string>& ours, const Json& theirs) {
    if (theirs.is_null()) return !ours;
    // An id that is not text matches nothing, not even when ours is absent.
    const std::string* text = as_text(theirs);
    return text != nullptr && ours && *ours == *text;
}

// This list decides both whether a request may wait for the user and which form its refusal takes
// in server_request.
bool is_approval_method(std::string_view method) {
    return method == "item/commandExecution/requestApproval" || method == "item/fileChange/requestApproval" ||
           method == "item/permissions/requestApproval";
}

// The first `count` characters of UTF-8 text.
std::string first_characters(const std::string& text, std::size_t count) {
    // Counting characters and not bytes keeps the cut from splitting a UTF-8 sequence. For two
    // 2-byte letters followed by "x", a count of 2 stops at byte 4. A shorter text is returned
    // whole.
    std::size_t position = 0;
    for (std::size_t taken = 0; taken < count && position < text.size(); ++taken) core::next_utf8_scalar(text, position);
    return text.substr(0, position);
}

// Lives for a single message. It works directly on the session's state, so what has to last until
// the next message belongs there and not in this class.
class MessageHandler {
public:
    explicit MessageHandler(CodexSession& session) : session_(session), state_(session.state()) {}

    [[nodiscard]] CodexResult handle(const Json& message) {
        const Json& id = member_or_null(message, "id");
        const std::string* method = text_member(message, "method");
        // The app server numbers its own requests apart from ours, so only a
        // reply (a message without a method) can answer one of ours.
        if (method == nullptr && id.is_number_unsigned()) {
            const auto number = id.get<std::uint64_t>();
            // Steer and control replies are looked up before the outcome is tested, because they
            // can arrive after the turn has ended and must still reach their entry. The steer
            // entry is not removed here; it just receives its result.
            if (auto steer = state_.pending_steers.find(number); steer != state_.pending_steers.end()) {
                settle_steer(steer->second, message);
                return {};
            }
            // Erasing doubles as the lookup, so a second reply with the same id is no longer taken
            // for a control reply.
            if (state_.settled_request_ids.erase(number) > 0) {
                report_control_failure(message);
                return {};
            }
        }
        if (state_.outcome) return {};  // no turn under way: late messages change nothing
        if (method == nullptr) return lifecycle_response(message, id);
        // A method with a null or missing id is a notification; with an id, the server expects an
        // answer.
        if (!id.is_null()) return server_request(message, *method);
        return notification(message, *method);
    }

private:
    // The turn is fetched on first use and held until the message is done, so the steps of one
    // message read the same request.
    const StartRequest& request() {
        if (!turn_) turn_ = session_.turn();
        return turn_->request;
    }

    void settle_steer(CodexSteerAck& ack, const Json& message) {
        // The first result wins. A steer that was already ended, for instance by the turn's
        // completion, is not changed by a late acknowledgement.
        if (ack.result) return;
        const Json& error = member_or_null(message, "error");
        if (!error.is_null()) {
            const std::string* reason = text_member(error, "message");
            // The server's reason is cut to 600 characters before it goes into the result.
            ack.result = failure(core::fill("Codex rejected the additional message: {}",
                                            {reason ? first_characters(*reason, 600) : "turn/steer rejected"}));
        } else if (const std::string* turn = text_member(member_or_null(message, "result"), "turnId");
                   turn != nullptr && *turn == ack.expected_turn_id) {
            // The text is written to the output once the acknowledgement names the expected turn;
            // the other two branches emit nothing.
            session_.emit(input_accepted_line(ack.text));
            ack.result = CodexResult();
        } else {
            // Reached when the reply has no turn id or names another turn, such as "t2" when "t1"
            // was expected.
            ack.result = failure(
                "Codex additional-message acknowledgement did not match the current turn ID. The input was retained.");
        }
        // Comes after the result is set, since that is what the waiting `steer` looks for.
        session_.wake_steer_waiters();
    }

    // A successful reply leaves no trace. A failed one is reported in the output but does not end
    // the turn.
    void report_control_failure(const Json& message) {
        const Json& error = member_or_null(message, "error");
        if (error.is_null()) return;
        const std::string* reason = text_member(error, "message");
        session_.emit(control_failed_line(reason ? std::optional<std::string>(*reason) : std::nullopt));
    }

    // ---- responses to the lifecycle requests ----

    [[nodiscard]] CodexResult lifecycle_response(const Json& message, const Json& id) {
        // A reply to an earlier or unknown request is ignored; only the request sent last can move
        // the stage on.
        if (!id.is_number_unsigned() || id.get<std::uint64_t>() != state_.stage_request_id) return {};
        if (const Json& error = member_or_null(message, "error"); !error.is_null()) {
            const std::string* reason = text_member(error, "message");
            return failure(core::fill("Codex app-server request failed: {}", {reason ? *reason : "unknown protocol error"}));
        }
        // A stop requested during startup takes effect here, before the next request is written,
        // so the prompt is never submitted. In the turn stage the prompt is already out, and the
        // stop needs the turn id instead; learn_turn sends it.
        if (state_.interrupt_requested && state_.stage != CodexStage::turn) {
            return failure("Codex turn interrupted before submission");
        }
        const Json& result = member_or_null(message, "result");
        switch (state_.stage) {
            case CodexStage::initialize: return initialized(result);
            case CodexStage::thread: return thread_ready(result);
            case CodexStage::turn: return turn_started(result);
        }
        return {};
    }

    [[nodiscard]] CodexResult initialized(const Json& result) {
        if (result.is_null()) return failure("Codex app-server initialize response is missing");
        // The `initialized` message carries no id, so no reply is awaited and the thread request
        // follows at once.
        if (auto wrote = session_.write_message(Json{{"method", "initialized"}}); !wrote) return wrote;
        CodexThreadRequest thread = codex_thread_request(request());
        return session_.send_request(CodexStage::thread, thread.method, std::move(thread.params));
    }

    [[nodiscard]] CodexResult thread_ready(const Json& result) {
        const std::string* thread_id = text_member(member_or_null(result, "thread"), "id");
        if (thread_id == nullptr || thread_id->empty()) return failure("Codex app-server did not return a thread ID");
        // Stops a prompt from landing in another conversation than the one being resumed. Without
        // a session id in the request, whatever id the server returns is accepted.
        if (request().session_id && *request().session_id != *thread_id) {
            return failure("Codex resumed a different conversation; prompt was not sent");
        }
        // Checked before the thread is recorded or announced, so a refused scope leaves no thread
        // id in the state.
        if (!codex_scope_confirmed(request(), result)) {
            return failure("Codex did not confirm the requested permission scope. The turn message was not sent.");
        }
        const Json& sandbox = member_or_null(result, "sandbox");
        // A sandbox that is not an object is stored as none. The stored value goes into the
        // turn/start params below.
        state_.server_sandbox = sandbox.is_object() ? std::optional<Json>(sandbox) : std::nullopt;
        // Has to be set before the turn starts, because later notifications and approval requests
        // are matched against it.
        state_.thread_id = *thread_id;

        const auto text_or_null = [&](std::string_view key) {
            const std::string* text = text_member(result, key);
            return text != nullptr ? Json(*text) : Json(nullptr);
        };
        // Kept in the state as well as emitted. Model details the server did not give as text
        // become null.
        state_.thread_ready_line = Json{{"type", "codex.app_server.thread_ready"},
                                        {"threadId", *thread_id},
                                        {"model", text_or_null("model")},
                                        {"modelProvider", text_or_null("modelProvider")},
                                        {"reasoningEffort", text_or_null("reasoningEffort")},
                                        {"source", "server"}};
        session_.emit_thread_ready(state_.thread_ready_line);
        // Moves the stage to `turn`, and from then on turn_match accepts notifications.
        return session_.send_request(CodexStage::turn, "turn/start",
                                     codex_turn_start_params(request(), *thread_id, state_.server_sandbox));
    }

    [[nodiscard]] CodexResult turn_started(const Json& result) {
        const std::string* turn_id = text_member(member_or_null(result, "turn"), "id");
        if (turn_id == nullptr || turn_id->empty()) return failure("Codex app-server did not return a turn ID");
        // A notification may have set the turn id before this reply came. The two must agree: if
        // "t1" was adopted, a reply naming "t2" is a failure.
        if (state_.turn_id && *state_.turn_id != *turn_id) {
            return failure("Codex app-server returned a different active turn");
        }
        learn_turn(*turn_id);
        return {};
    }

    // The turn id became known; a stop that waited for it goes out now.
    void learn_turn(const std::string& turn_id) {
        // Stored first, since the interrupt is sent for the turn id held in the state.
        state_.turn_id = turn_id;
        if (state_.interrupt_deferred) session_.send_interrupt();
    }

    // ---- requests of the app server ----

    [[nodiscard]] CodexResult server_request(const Json& message, const std::string& method) {
        const Json& params = member_or_null(message, "params");
        // The user is asked only if the request names the current thread and turn and the run is
        // not a restricted one. An approval that fails one of these tests is denied below.
        if (is_approval_method(method) && same_id(state_.thread_id, member_or_null(params, "threadId")) &&
            same_id(state_.turn_id, member_or_null(params, "turnId")) && !request().codex_streaming) {
            // With 16 approvals waiting, the next one is an error and is not queued.
            if (state_.pending_approvals.size() >= kMaxPendingCodexApprovals) {
                return failure("Too many pending Codex approvals");
            }
            // The page gets a fresh id of its own, while the server's id is stored beside it and
            // goes back unchanged in the answer.
            std::string request_id = core::new_uuid_v4();
            state_.pending_approvals.emplace(request_id, CodexPendingApproval{method, member_or_null(message, "id"),
                                                                              member_or_null(params, "permissions")});
            session_.emit(codex_permission_request_line(request_id, method, params));
            return {};
        }

        // The server gets its answer first and the failure is returned afterwards. An approval is
        // answered with a denial in its own form, any other method with an error object.
        CodexResult refused;
        if (is_approval_method(method)) {
            refused =
                session_.answer_approval(CodexPendingApproval{method, member_or_null(message, "id"), nullptr}, false);
        } else {
            refused = session_.write_message(Json{
                {"id", member_or_null(message, "id")},
                {"error", {{"code", -32601}, {"message", "Veltrane does not provide this client capability"}}}});
        }
        // If the answer could not be written, that error is returned and no rejection line is
        // emitted.
        if (!refused) return refused;
        session_.emit(Json{{"type", "codex.app_server.request_rejected"}, {"method", method}});
        return failure(core::fill("Codex requested an unavailable client capability: {}", {method}));
    }

    // ---- notifications ----

    // Does a notification naming `turn` belong to the running turn? The
    // first one that names a turn before turn/start has answered adopts it.
    bool turn_match(const Json& params, const Json& turn) {
        // Before turn/start has been sent there is no turn that a notification could belong to.
        if (state_.stage != CodexStage::turn) return false;
        if (!same_id(state_.thread_id, member_or_null(params, "threadId"))) return false;
        const std::string* named = as_text(turn);
        // A finished turn must not be adopted again. If "t1" has completed and the next turn's id
        // is still unknown, a late item of "t1" would otherwise be taken for the new turn.
        if (named == nullptr || named->empty() || state_.completed_turn_ids.contains(*named)) return false;
        if (state_.turn_id) return *state_.turn_id == *named;
        // This test changes state: it records the turn id and may write a deferred interrupt to
        // the child.
        learn_turn(*named);
        return true;
    }

    // Stricter than turn_match, as it never adopts a turn. Stream notifications that come before
    // the turn id is known are dropped.
    bool stream_match(const Json& params) {
        if (state_.stage != CodexStage::turn || !state_.thread_id || !state_.turn_id) return false;
        const std::string* thread = text_member(params, "threadId");
        const std::string* turn = text_member(params, "turnId");
        return thread && turn && *thread == *state_.thread_id && *turn == *state_.turn_id;
    }

    // Taken from the state and not from the message, with null for an id not yet known.
    Json connection_ids() const {
        return Json{{"threadId", state_.thread_id ? Json(*state_.thread_id) : Json(nullptr)},
                    {"turnId", state_.turn_id ? Json(*state_.turn_id) : Json(nullptr)}};
    }

    [[nodiscard]] CodexResult notification(const Json& message, const std::string& method) {
        const Json& params = member_or_null(message, "params");
        if (method == "turn/started") {
            // Here the turn id sits inside the `turn` object, as it does for turn/completed; the
            // item and error notifications carry it as `turnId`.
            if (turn_match(params, member_or_null(member_or_null(params, "turn"), "id"))) {
                session_.emit(Json{{"method", method}, {"params", codex_turn_started_params(params)}});
            }
            return {};
        }
        if (method == "item/agentMessage/delta") {
            return turn_match(params, member_or_null(params, "turnId")) ? agent_message_delta(message, params)
                                                                        : CodexResult();
        }
        if (method == "item/started" || method == "item/completed") {
            if (!turn_match(params, member_or_null(params, "turnId"))) return {};
            return item_line(member_or_null(params, "item"),
                             method == "item/started" ? "item.started" : "item.completed");
        }
        if (method == "turn/completed") {
            const Json& turn = member_or_null(params, "turn");
            return turn_match(params, member_or_null(turn, "id")) ? turn_completed(params, turn) : CodexResult();
        }
        if (method == "error") {
            return turn_match(params, member_or_null(params, "turnId")) ? turn_error(params) : CodexResult();
        }
        // All remaining methods end up here. One that codex_stream_params does not know is dropped
        // without an error.
        if (!stream_match(params)) return {};
        if (auto forwarded = codex_stream_params(method, params)) {
            session_.emit(Json{{"method", method}, {"params", std::move(*forwarded)}});
        }
        return {};
    }

    [[nodiscard]] CodexResult agent_message_delta(const Json& message, const Json& params) {
        const std::string* item_id = text_member(params, "itemId");
        if (item_id == nullptr || item_id->empty()) return failure("Codex message delta has no item ID");
        const std::string* delta = text_member(params, "delta");
        if (delta == nullptr) return failure("Codex message delta has no text");
        // Builds up the text per item, and the entry also tells item_line that the message is
        // already being shown.
        state_.agent_message_texts[*item_id] += *delta;
        session_.emit(message);
        return {};
    }

    [[nodiscard]] CodexResult item_line(const Json& item, std::string_view event_type) {
        // Other items keep their server form, apart from reduced reasoning, and share one line
        // type; `eventType` tells a start from a completion.
        if (member_or_null(item, "type") != "agentMessage") {
            Json line = connection_ids();
            line["type"] = "codex.app_server.item";
            line["eventType"] = event_type;
            line["item"] = codex_reduce_item(item);
            session_.emit(line);
            return {};
        }
        const std::string* id = text_member(item, "id");
        if (id == nullptr) return failure("Codex agent message has no item ID");
        const std::string* text = text_member(item, "text");
        if (text == nullptr) return failure("Codex agent message has no text");
        // Deltas came first: the page already shows this message.
        if (event_type == "item.started" && state_.agent_message_texts.contains(*id)) return {};
        // The item's full text replaces what the deltas added up to. After "Hel" and "lo", a
        // completed item with the text "Hello." leaves "Hello." stored.
        state_.agent_message_texts[*id] = *text;
        Json line = connection_ids();
        line["type"] = event_type;
        line["item"] = Json{{"id", *id}, {"type", "agent_message"}, {"text", *text}};
        session_.emit(line);
        return {};
    }

    [[nodiscard]] CodexResult turn_completed(const Json& params, const Json& turn) {
        // The items go out before the completion line. A malformed agent message among them
        // returns its error at once, before an outcome is recorded here.
        if (const Json& items = member_or_null(turn, "items"); items.is_array()) {
            for (const auto& item : items) {
                if (auto emitted = item_line(item, "item.completed"); !emitted) return emitted;
            }
        }
        const Json& status = member_or_null(turn, "status");
        const Json& error = member_or_null(turn, "error");
        session_.emit(Json{{"type", "codex.app_server.turn_completed"},
                           {"threadId", member_or_null(params, "threadId")},
                           {"turnId", member_or_null(turn, "id")},
                           {"status", status},
                           {"error", error}});
        // Open approvals belonged to the turn that just ended, so none of them may carry over into
        // the next one.
        state_.pending_approvals.clear();
        // Wakes the waiting steers now; otherwise they would wait for an acknowledgement until
        // their deadline.
        session_.settle_pending_steers("Codex turn completed before additional input was acknowledged");
        // Remembered so that turn_match can reject late notifications of this turn.
        if (state_.turn_id) state_.completed_turn_ids.insert(*state_.turn_id);
        // Anything but "completed" is a failed outcome. The status "failed" with the message "x"
        // gives "Codex turn failed: x"; with neither present the text is "Codex turn unknown: turn
        // did not complete".
        if (status == "completed") {
            state_.outcome = CodexResult();
        } else {
            const std::string* status_text = as_text(status);
            const std::string* reason = text_member(error, "message");
            state_.outcome = failure(core::fill("Codex turn {}: {}", {status_text ? *status_text : "unknown",
                                                                       reason ? *reason : "turn did not complete"}));
        }
        // The message was handled even if the turn failed, so the failure stays in the outcome and
        // is not returned as an error.
        return {};
    }

    [[nodiscard]] CodexResult turn_error(const Json& params) {
        session_.emit(Json{{"type", "codex.app_server.error"}, {"params", params}});
        // The error line above is emitted in either case. Only a literal true lets the turn go on;
        // a missing or differently typed `willRetry` counts as final.
        if (member_or_null(params, "willRetry") == true) return {};
        const std::string* reason = text_member(member_or_null(params, "error"), "message");
        return failure(core::fill("Codex app-server error: {}", {reason ? *reason : "unknown error"}));
    }

    CodexSession& session_;
    CodexAppServerState& state_;
    TurnHandle turn_;
};

}  // namespace

Json codex_initialize_params() {
    return Json{{"clientInfo", {{"name", "veltrane"}, {"version", core::kAppVersion}}}};
}

// Each message gets a new handler, so the turn is looked up again and a request from an earlier
// turn is not reused.
CodexResult codex_handle_message(CodexSession& session, const Json& message) {
    return MessageHandler(session).handle(message);
}

}  // namespace veltrane::runtime::codex
