/*
 * Turns a file link into a local path in two GLib passes: the first only sorts out malformed links
 * and other schemes, the second decodes path and host.
 */
#include "platform/file_url.hpp"

#include <glib.h>

#include <cstring>

namespace veltrane::platform {

std::expected<std::string, FileUrlProblem> local_path_of_file_url(const std::string& url) {
    GUri* parsed = g_uri_parse(url.c_str(), G_URI_FLAGS_ENCODED, nullptr);
    if (parsed == nullptr) return std::unexpected(FileUrlProblem::invalid);
    const bool is_file = g_ascii_strcasecmp(g_uri_get_scheme(parsed), "file") == 0;
    g_uri_unref(parsed);
    if (!is_file) return std::unexpected(FileUrlProblem::not_a_file);

    gchar* host = nullptr;
    gchar* path = g_filename_from_uri(url.c_str(), &host, nullptr);
    const bool local = path != nullptr && (host == nullptr || std::strcmp(host, "localhost") == 0);
    std::string result = local ? path : "";
    g_free(path);
    g_free(host);
    if (!local) return std::unexpected(FileUrlProblem::no_local_path);
    return result;
}

}  // namespace veltrane::platform
