// The page never asks WebKit to download anything: a file the page wants to
// keep goes through a command and its save dialog. So every download is
// cancelled as it starts, before it has a destination; otherwise a framed
// page of another origin could write into the user's folders unasked.
#pragma once

#include <webkit2/webkit2.h>

namespace veltrane::desktop {

void refuse_downloads(WebKitWebContext* context);

}  // namespace veltrane::desktop
