// One call of a named command as the bridge hands it over: the name, the
// payload, the calling window and a responder that answers exactly once.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "core/byte_buffer.hpp"
#include "core/json.hpp"
#include "core/text.hpp"

namespace veltrane::shell {

struct RawBytes {
    std::string bytes;
};

using Payload = std::variant<core::Json, RawBytes>;

struct Reply {
    enum class Kind { ok, error, bytes };
    Kind kind;
    std::string body;  // compact JSON for ok and error, the bytes themselves for bytes
};

class Responder {
public:
    Responder() = default;
    explicit Responder(std::function<void(Reply)> deliver)
        : state_(std::make_shared<State>(std::move(deliver))) {}

    void resolve(const core::Json& value) const { send({Reply::Kind::ok, core::write_json_compact(value)}); }
    void resolve_compact(std::string compact_json) const { send({Reply::Kind::ok, std::move(compact_json)}); }
    void resolve_bytes(std::string bytes) const { send({Reply::Kind::bytes, std::move(bytes)}); }
    void reject(std::string_view message) const { reject_value(core::Json(std::string(message))); }
    void reject_value(const core::Json& error) const { send({Reply::Kind::error, core::write_json_compact(error)}); }

    bool answered() const { return state_ && state_->answered.load(); }

private:
    struct State {
        explicit State(std::function<void(Reply)> d) : deliver(std::move(d)) {}
        std::atomic<bool> answered{false};
        std::function<void(Reply)> deliver;
    };

    // Every answer the page gets is UTF-8: a message or value that carries
    // bytes read from a bad file or path shows U+FFFD in their place (JSON's
    // structure is ASCII, so only the bytes inside strings change).
    void send(Reply reply) const {
        if (reply.kind != Reply::Kind::bytes) core::make_valid_utf8(reply.body);
        if (!state_ || state_->answered.exchange(true)) return;
        try {
            state_->deliver(std::move(reply));
        } catch (...) {
            state_->answered.store(false);  // not delivered: a shorter answer may still go out
            throw;
        }
    }

    std::shared_ptr<State> state_;
};

struct CommandCall {
    std::string name;
    Payload payload;
    std::optional<std::string> window_label;  // absent: a web view without a window
    Responder responder;
    // The request text that the payload's lazy members are read from, when
    // the caller left some unbuilt (the headless runner does).
    std::shared_ptr<const core::ByteBuffer> payload_text;
};

}  // namespace veltrane::shell
