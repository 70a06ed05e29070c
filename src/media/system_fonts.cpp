/*
 * Produces the font list on the main thread and passes it, or an error, through a one-shot channel
 * to the receiving side.
 */
#include "media/system_fonts.hpp"

#include <algorithm>

#include "platform/font_families.hpp"
#include "platform/main_thread.hpp"

namespace veltrane::media {

std::vector<std::string> tidy_font_families(std::vector<std::string> families) {
    // The empty test comes first because front() needs at least one character.
    std::erase_if(families, [](const std::string& name) { return name.empty() || name.front() == '.'; });
    // std::string compares as unsigned bytes, so a non-ASCII initial sorts last.
    std::ranges::sort(families);
    // Only neighbours are compared, so this relies on the sort above.
    const auto repeated = std::ranges::unique(families);
    families.erase(repeated.begin(), repeated.end());
    return families;
}

void list_font_families(core::OneShotSender<FontList> sender) {
    if (!platform::on_process_main_thread()) {
        sender.send(std::unexpected(std::string("Font discovery requires the main thread")));
        return;
    }
    sender.send(tidy_font_families(platform::installed_font_families()));
}

[[nodiscard]] FontList receive_font_list(core::OneShotReceiver<FontList> receiver) {
    auto received = receiver.receive();
    // This covers a channel that gave no answer; an error that was sent is inside the received
    // list and passes through unchanged.
    if (!received) return std::unexpected(std::string("receiving on a closed channel"));
    return std::move(*received);
}

}  // namespace veltrane::media
