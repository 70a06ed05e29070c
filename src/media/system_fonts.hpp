// The font families installed on the system, for the page's font choices.
// Fontconfig is read on the main thread (where the window's toolkit uses it
// too) by a job posted there, while a job of the blocking pool waits for
// the answer on a one-shot channel.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "core/one_shot.hpp"

namespace veltrane::media {

using FontList = std::expected<std::vector<std::string>, std::string>;

// The names in ascending byte order, each once, none empty or starting with ".".
std::vector<std::string> tidy_font_families(std::vector<std::string> families);

// The main-thread job: reads the families and sends them, or "Font
// discovery requires the main thread" when it runs on another thread.
void list_font_families(core::OneShotSender<FontList> sender);

// The blocking job: what the main-thread job sent, or "receiving on a
// closed channel" when it was dropped without sending.
[[nodiscard]] FontList receive_font_list(core::OneShotReceiver<FontList> receiver);

}  // namespace veltrane::media
