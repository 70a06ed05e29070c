#pragma once

#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>

namespace veltrane::desktop {

// Asks the page to store what it has not saved yet (its `__VELTRANE_FLUSH__`,
// which settles once the save queue is drained), then runs `then` on the main
// loop: when the page answers, or after `limit`, whichever comes first, and
// exactly once. A page without the function answers at once.
void flush_page_then(WebKitWebView* view, std::chrono::milliseconds limit, std::function<void()> then);

}  // namespace veltrane::desktop
