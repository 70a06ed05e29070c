#include "platform/graphics_device.hpp"

#include <cstdlib>
#include <string_view>
#include <system_error>

namespace veltrane::platform {
namespace {

// Mesa's spelling of a true setting.
bool is_true(std::string_view value) {
    return value == "1" || value == "true" || value == "yes" || value == "y";
}

}  // namespace

bool has_graphics_device(const std::filesystem::path& devices, const char* always_software) {
    if (always_software != nullptr && is_true(always_software)) return false;
    std::error_code error;
    // Every Mesa hardware driver opens a render node; the one vendor driver
    // that brings its own OpenGL has nodes of its own.
    for (const auto& entry : std::filesystem::directory_iterator(devices / "dri", error)) {
        if (entry.path().filename().string().starts_with("renderD")) return true;
    }
    return std::filesystem::exists(devices / "nvidiactl", error);
}

void draw_on_processor_without_graphics_device() {
    if (has_graphics_device("/dev", std::getenv("LIBGL_ALWAYS_SOFTWARE"))) return;
    ::setenv(kProcessorDrawingVariable, "1", /*overwrite=*/0);
    ::setenv(kNoCompositingVariable, "1", /*overwrite=*/0);
}

}  // namespace veltrane::platform
