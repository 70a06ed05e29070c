// A measuring aid for the start-up benchmark: when VELTRANE_REPORT_FIRST_RENDER
// is set, the page's first rendered frame is reported once on standard error
// as "first-render <CLOCK_MONOTONIC nanoseconds>". Does nothing otherwise.
#pragma once

#include <webkit2/webkit2.h>

namespace veltrane::desktop {

void report_first_render_if_asked(WebKitUserContentManager* content);

}  // namespace veltrane::desktop
