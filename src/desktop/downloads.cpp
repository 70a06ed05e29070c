/*
 * A handler on the context's download-started signal cancels each download there and then,
 * whichever view of that context began it.
 */
#include "desktop/downloads.hpp"

namespace veltrane::desktop {

namespace {

void cancel_download(WebKitWebContext*, WebKitDownload* download, gpointer) { webkit_download_cancel(download); }

}  // namespace

void refuse_downloads(WebKitWebContext* context) {
    g_signal_connect(context, "download-started", G_CALLBACK(cancel_download), nullptr);
}

}  // namespace veltrane::desktop
