/*
 * Keeps the page's listeners in one list and turns an emitted event into one message per matching
 * listener. listen and unlisten read their JSON arguments into local values first and change the
 * list only if the whole record is accepted. The list has no lock of its own, so calls must stay
 * on one thread.
 */
#include "shell/bridge/event_hub.hpp"

#include <algorithm>
#include <array>

#include "core/record.hpp"
#include "core/text.hpp"

namespace veltrane::shell {

// Compares explicit ASCII ranges, so the locale plays no part: task:done/1 passes, an empty name
// or one with a space does not.
bool is_valid_event_name(std::string_view name) {
    if (name.empty()) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
               c == ':' || c == '_';
    });
}

namespace {

[[nodiscard]] std::expected<std::string, std::string> read_event_name(const core::Json& v) {
    auto name = core::read_string(v);
    if (!name) return name;
    if (!is_valid_event_name(*name)) {
        return std::unexpected(core::fill("invalid event name {}", {core::debug_quote(*name)}));
    }
    return name;
}

}  // namespace

std::expected<std::uint64_t, std::string> EventHub::listen(const std::string& window, const core::Json& args) {
    Listener listener{0, window, {}, 0};
    const std::array fields{
        core::field("event", core::Presence::required, listener.event, read_event_name),
        core::field("handler", core::Presence::required, listener.handler, core::read_u64),
    };
    if (auto read = core::read_record(args, "ListenArgs", fields, core::UnknownKeys::ignore); !read) {
        return std::unexpected(read.error());
    }
    // Taken only after the arguments have passed, so a failed listen uses up no id. The counter
    // only grows, so an old id does not come to name a newer listener.
    listener.id = next_id_++;
    listeners_.push_back(std::move(listener));
    return listeners_.back().id;
}

std::expected<void, std::string> EventHub::unlisten(const std::string& window, const core::Json& args) {
    std::string event;
    std::uint64_t id = 0;
    const std::array fields{
        core::field("event", core::Presence::required, event, read_event_name),
        core::field("eventId", core::Presence::required, id, core::read_u64),
    };
    if (auto read = core::read_record(args, "UnlistenArgs", fields, core::UnknownKeys::ignore); !read) {
        return std::unexpected(read.error());
    }
    // Id, event and window must all match, so one window cannot remove another's listener.
    std::erase_if(listeners_, [&](const Listener& l) { return l.id == id && l.event == event && l.window == window; });
    return {};
}

void EventHub::emit(std::string_view event, std::string_view payload_json) {
    // This end of the message is the same for each listener and is built once. The payload goes in
    // unparsed, so it must already be valid JSON.
    std::string tail = ",\"payload\":";
    tail += payload_json;
    tail += "}";
    // A delivery may change the listener list (a page reacting at once): walk a copy.
    const auto snapshot = listeners_;
    for (const Listener& listener : snapshot) {
        if (listener.event != event) continue;
        std::string message = "{\"event\":";
        core::append_json_string(message, event);
        // Listener 3 of an event named saved, with payload null, gets
        // {"event":"saved","id":3,"payload":null}.
        message += ",\"id\":" + std::to_string(listener.id) + tail;
        deliver_(listener.window, listener.handler, std::move(message));
    }
}

void EventHub::forget_window(const std::string& window) {
    std::erase_if(listeners_, [&](const Listener& l) { return l.window == window; });
}

}  // namespace veltrane::shell
