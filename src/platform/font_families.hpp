// The font families installed on the system, as fontconfig knows them.
#pragma once

#include <string>
#include <vector>

namespace veltrane::platform {

// One name per installed font, in fontconfig's order, duplicates and all:
// the English family name when the font gives several, else its first.
// The configuration is brought up to date first, so fonts installed since
// the last call are seen.
std::vector<std::string> installed_font_families();

}  // namespace veltrane::platform
