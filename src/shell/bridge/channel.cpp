/*
 * Numbers and sends a channel's messages through state that copies of the Channel share, so they
 * draw on one index counter and one closed flag.
 */
#include "shell/bridge/channel.hpp"

#include <array>

#include "core/record.hpp"

namespace veltrane::shell {

void Channel::send(const core::Json& message) const {
    if (!state_ || state_->closed.load()) return;
    std::string text = "{\"index\":" + std::to_string(state_->next_index.fetch_add(1)) + ",\"message\":";
    core::append_json_compact(text, message);
    text += "}";
    state_->send(state_->id, std::move(text));
}

void Channel::close() const {
    // exchange lets just one caller see false, so the end is sent once. It takes the next index:
    // after messages 0 and 1 it carries 2.
    if (!state_ || state_->closed.exchange(true)) return;
    state_->send(state_->id, "{\"end\":true,\"index\":" + std::to_string(state_->next_index.fetch_add(1)) + "}");
}

std::expected<std::uint64_t, std::string> read_channel_reference(const core::Json& value) {
    std::uint64_t id = 0;
    const std::array fields{core::field("channel", core::Presence::required, id, core::read_u64)};
    if (!value.is_object()) return std::unexpected(core::invalid_type(value, "a channel reference"));
    if (auto read = core::read_record(value, "Channel", fields, core::UnknownKeys::refuse); !read) {
        return std::unexpected(read.error());
    }
    return id;
}

}  // namespace veltrane::shell
