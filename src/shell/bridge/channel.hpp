// A callback channel from a command back to the page (the `channel`
// argument kind): messages carry an increasing index so the page can put
// them back in order, and the last one tells the page to release the channel.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "core/json.hpp"

namespace veltrane::shell {

class Channel {
public:
    // Delivers one message (compact JSON) to the page's channel `id`; any thread.
    using Send = std::function<void(std::uint64_t id, std::string message)>;

    Channel() = default;
    Channel(std::uint64_t id, Send send) : state_(std::make_shared<State>(id, std::move(send))) {}

    // {"index":N,"message":value}
    void send(const core::Json& message) const;
    // {"index":N,"end":true}; later sends are dropped.
    void close() const;

    std::uint64_t id() const { return state_ ? state_->id : 0; }

private:
    struct State {
        State(std::uint64_t i, Send s) : id(i), send(std::move(s)) {}
        const std::uint64_t id;
        const Send send;
        std::atomic<std::uint64_t> next_index{0};
        std::atomic<bool> closed{false};
    };
    std::shared_ptr<State> state_;
};

// The page's reference to a channel: {"channel": id}.
[[nodiscard]] std::expected<std::uint64_t, std::string> read_channel_reference(const core::Json& value);

}  // namespace veltrane::shell
