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

// The messages as the page's end of the bridge takes them, in the order
// given: the JSON text `[[handler, message], ...]`, valid UTF-8 (a stray byte
// in a message becomes U+FFFD rather than costing the page the delivery).
std::string page_deliveries_json(const std::vector<PageDelivery>& deliveries);

// The body of the function the shell calls with that text as its one
// argument, kPageDeliveryArgument; the body never changes. Measured in the
// window, a 20,000-line streaming run leaves the web process about 13 MiB
// smaller this way than with each delivery sent as a script calling
// `receive` with its messages written in, though the engine read such a
// script as data rather than compiling it.
inline constexpr const char* kPageDeliveryArgument = "deliveries";
inline constexpr std::string_view kPageDeliveryBody = "window.__VELTRANE_IPC__.receive(deliveries);";

}  // namespace veltrane::desktop
