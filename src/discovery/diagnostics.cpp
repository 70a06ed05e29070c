#include "discovery/diagnostics.hpp"

#include <algorithm>

#include "core/text.hpp"

namespace veltrane::discovery {

std::string diagnostic_with_detail(std::string_view code, std::string_view detail) {
    std::string text(code);
    text += kDetailSeparator;
    const std::size_t detail_start = text.size();
    text += detail;
    std::replace(text.begin() + static_cast<std::ptrdiff_t>(detail_start), text.end(), '\x1f', ' ');
    return text;
}

std::string diagnostic_with_path(std::string_view code, std::string_view path) {
    return diagnostic_with_detail(code, core::utf8_lossy(path));
}

}  // namespace veltrane::discovery
