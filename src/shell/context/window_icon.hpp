#pragma once

#include <cstdint>
#include <span>

namespace veltrane::shell {

inline constexpr int kWindowIconSize = 32;

// The window's default icon, kWindowIconSize pixels square: RGBA, 8 bits a
// channel, not premultiplied, rows top to bottom without padding (generated
// by tools/render_icons from config/app-icon.svg; linked into the window
// application only).
std::span<const std::uint8_t> embedded_window_icon();

}  // namespace veltrane::shell
