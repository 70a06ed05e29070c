#include "platform/heif_dimensions.hpp"

#include <algorithm>

namespace veltrane::platform {

namespace {

std::uint64_t big_endian(std::string_view bytes, std::size_t at, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// Walks the boxes laid end to end in `bytes`; `visit(type, body)` returns
// false to stop. False when a box runs past the end.
template <class Visit>
bool for_each_box(std::string_view bytes, Visit visit) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (bytes.size() - at < 8) return false;
        std::uint64_t size = big_endian(bytes, at, 4);
        const std::string_view type = bytes.substr(at + 4, 4);
        std::size_t header = 8;
        if (size == 1) {
            if (bytes.size() - at < 16) return false;
            size = big_endian(bytes, at + 8, 8);
            header = 16;
        } else if (size == 0) {
            size = bytes.size() - at;  // to the end of the enclosing range
        }
        if (size < header || size > bytes.size() - at) return false;
        if (!visit(type, bytes.substr(at + header, static_cast<std::size_t>(size) - header))) return true;
        at += static_cast<std::size_t>(size);
    }
    return true;
}

// The body of the first child box of `type`, or nothing.
std::optional<std::string_view> child(std::string_view bytes, std::string_view type) {
    std::optional<std::string_view> found;
    for_each_box(bytes, [&](std::string_view box_type, std::string_view body) {
        if (box_type == type) found = body;
        return !found;
    });
    return found;
}

}  // namespace

bool looks_like_iso_media(std::string_view bytes) { return bytes.size() >= 12 && bytes.substr(4, 4) == "ftyp"; }

std::optional<std::uint64_t> largest_declared_heif_pixels(std::string_view bytes) {
    const auto meta = child(bytes, "meta");
    if (!meta || meta->size() < 4) return std::nullopt;
    const auto iprp = child(meta->substr(4), "iprp");  // meta is a full box: version and flags first
    const auto ipco = iprp ? child(*iprp, "ipco") : std::nullopt;
    if (!ipco) return std::nullopt;
    std::optional<std::uint64_t> largest;
    bool malformed = false;
    const bool complete = for_each_box(*ipco, [&](std::string_view type, std::string_view body) {
        if (type != "ispe") return true;
        if (body.size() < 12) {
            malformed = true;
            return false;
        }
        const std::uint64_t pixels = big_endian(body, 4, 4) * big_endian(body, 8, 4);
        largest = std::max(largest.value_or(0), pixels);
        return true;
    });
    if (!complete || malformed) return std::nullopt;
    return largest;
}

}  // namespace veltrane::platform
