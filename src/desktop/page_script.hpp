#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane::desktop {

// The script the shell puts into the top frame of its own page before any
// page script runs: the native-shell marker and the page's end of the
// bridge (`window.__VELTRANE_IPC__`: invoke, callbacks, delivery). The
// invoke key lives only in this script's closure, so frames below the top
// one, which never get the script, cannot make calls.
std::string page_bridge_script(std::string_view ipc_base_url, std::string_view invoke_key);

// One message for the page callback `handler`.
struct PageDelivery {
    std::uint64_t handler = 0;
    std::string message_json;
};

// The call that hands messages to page callbacks in the order given: a call
// of a property path with one JSON value, `[[handler, message], ...]`. The
// engine reads a script of that shape as data and makes the call, where any
// other script is compiled and its code kept in the engine's cache. A
// streaming run delivers thousands of messages; handing those that came
// together over as one call spares the web process a message and an
// evaluation for each.
std::string page_delivery_script(const std::vector<PageDelivery>& deliveries);

}  // namespace veltrane::desktop
