// The image sizes a HEIF file declares, read from its boxes without
// decoding anything: the HEIF loader decodes a whole image before it reports
// the size, so a small file declaring a huge image has to be refused first.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace veltrane::platform {

// True when `bytes` start like an ISO media file (a `ftyp` box first).
bool looks_like_iso_media(std::string_view bytes);

// The largest width × height among the image items' spatial-extent
// properties (`meta`/`iprp`/`ipco`/`ispe`) and the pictures their HEVC
// parameter sets code (`hvcC`), which need not agree with them; nothing
// when the boxes are malformed or declare no size.
std::optional<std::uint64_t> largest_declared_heif_pixels(std::string_view bytes);

}  // namespace veltrane::platform
