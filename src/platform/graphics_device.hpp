// Whether OpenGL has a graphics device under it. Without one (a virtual
// machine, a remote or headless display) Mesa runs OpenGL on the processor,
// and a web view that draws the page through that emulated GPU spends
// several times what drawing on the processor directly costs: a streaming
// reply then drops frames.
#pragma once

#include <filesystem>

namespace veltrane::platform {

// `devices` is where device nodes live (/dev); `always_software` is the value
// of Mesa's LIBGL_ALWAYS_SOFTWARE, or null when unset.
bool has_graphics_device(const std::filesystem::path& devices, const char* always_software);

// The web view's setting for drawing pages on the processor.
inline constexpr const char* kProcessorDrawingVariable = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";
// The web view's setting for putting the drawn page together without OpenGL:
// where OpenGL runs on the processor, composing the page's layers through it
// had the web process spend four times as much while a reply streamed, and
// under load its threads held frames for over 100 ms.
inline constexpr const char* kNoCompositingVariable = "WEBKIT_DISABLE_COMPOSITING_MODE";

// Has the web view draw pages on the processor, and put them together
// without OpenGL, where OpenGL has no device, unless the person set the web
// view's own choice of either. It changes the
// environment, which the web view's processes inherit: call it first thing,
// before any thread starts.
void draw_on_processor_without_graphics_device();

}  // namespace veltrane::platform
