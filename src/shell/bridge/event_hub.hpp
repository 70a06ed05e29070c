// The page's event listeners (`plugin:event|listen`) and the delivery of
// native events to them. Used on the main thread only: emitters elsewhere
// queue their events to the main thread first, so delivery never blocks them
// and listeners see events in the order they were emitted.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"

namespace veltrane::shell {

class EventHub {
public:
    // Hands one message (compact JSON) to the page callback `handler` of `window`.
    using Deliver = std::function<void(const std::string& window, std::uint64_t handler, std::string message)>;

    explicit EventHub(Deliver deliver) : deliver_(std::move(deliver)) {}

    // {"event": name, "handler": callback id} -> the listener's id.
    [[nodiscard]] std::expected<std::uint64_t, std::string> listen(const std::string& window, const core::Json& args);
    // {"event": name, "eventId": listener id}; an unknown id is no error.
    [[nodiscard]] std::expected<void, std::string> unlisten(const std::string& window, const core::Json& args);

    // Delivers {"event":name,"id":listener,"payload":payload} to every
    // listener of `event`; the payload comes as compact JSON.
    void emit(std::string_view event, std::string_view payload_json);

    // The window's page went away (reload, navigation): its callbacks are gone too.
    void forget_window(const std::string& window);

    std::size_t listener_count() const { return listeners_.size(); }

private:
    struct Listener {
        std::uint64_t id;
        std::string window;
        std::string event;
        std::uint64_t handler;
    };

    Deliver deliver_;
    std::vector<Listener> listeners_;
    std::uint64_t next_id_ = 1;
};

// Event names the page may listen to: letters, digits, '-', '/', ':' and '_'.
bool is_valid_event_name(std::string_view name);

}  // namespace veltrane::shell
