/*
 * Opens files and shows them in their folder through GIO and the session bus. Opening looks up the
 * default application by MIME type and launches it with one file. Revealing first asks the file
 * manager over D-Bus and launches the folder's default application only when no file manager
 * serves the interface; other failures go back to the caller. The D-Bus call is synchronous, so a
 * reveal can hold its thread while it waits.
 */
#include "platform/file_opener.hpp"

#include <gio/gio.h>

#include <filesystem>

namespace veltrane::platform {

namespace {

constexpr std::string_view kFolderType = "inode/directory";
// A file manager that does not answer by then is taken as failed; the
// folder is not opened as well, so nothing shows twice.
constexpr int kShowItemsTimeoutMs = 10000;

// Takes ownership of `error`, which must not be null: domain and code are read first, then it is
// freed.
[[nodiscard]] std::expected<void, OpenerFailure> launch_failure(GError* error) {
    // Fork and memory failures mean nothing could have been started; every
    // other refusal concerns the application itself.
    const bool nothing_runs =
        error->domain == G_SPAWN_ERROR && (error->code == G_SPAWN_ERROR_FORK || error->code == G_SPAWN_ERROR_NOMEM);
    g_error_free(error);
    return std::unexpected(nothing_runs ? OpenerFailure::cannot_run : OpenerFailure::not_opened);
}

// The default application for the type, chosen by our type alone: the
// file's content is never sniffed.
[[nodiscard]] std::expected<void, OpenerFailure> launch_default(const std::string& path, std::string_view mime_type) {
    // FALSE also accepts applications that take plain paths but no URIs.
    GAppInfo* application = g_app_info_get_default_for_type(std::string(mime_type).c_str(), FALSE);
    if (application == nullptr) return std::unexpected(OpenerFailure::not_opened);
    GFile* file = g_file_new_for_path(path.c_str());
    // A one-element list on the stack, so only the file inside it needs releasing.
    GList files{file, nullptr, nullptr};
    GError* error = nullptr;
    const bool launched = g_app_info_launch(application, &files, nullptr, &error);
    g_object_unref(file);
    g_object_unref(application);
    if (!launched) return launch_failure(error);
    return {};
}

// The errors that mean no file manager serves the interface on the bus.
bool no_file_manager(const GError* error) {
    if (error->domain == G_IO_ERROR) return error->code == G_IO_ERROR_NOT_FOUND || error->code == G_IO_ERROR_CLOSED;
    if (error->domain != G_DBUS_ERROR) return false;
    // The bus can start a file manager on demand, so a failed start counts as having none, just
    // like a missing service or method.
    switch (error->code) {
        case G_DBUS_ERROR_SERVICE_UNKNOWN:
        case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
        case G_DBUS_ERROR_UNKNOWN_METHOD:
        case G_DBUS_ERROR_UNKNOWN_OBJECT:
        case G_DBUS_ERROR_UNKNOWN_INTERFACE:
        case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
        case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
        case G_DBUS_ERROR_SPAWN_FAILED:
        case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
        case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED: return true;
        default: return false;
    }
}

enum class ShowItems { shown, no_file_manager, failed };

ShowItems show_items(const std::string& path) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        g_error_free(error);
        return ShowItems::no_file_manager;
    }
    // Fails for a path that is not absolute; that says nothing about the file manager, so it must
    // not lead to the fallback.
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (uri == nullptr) {
        g_object_unref(bus);
        return ShowItems::failed;
    }
    // `^as` reads the array up to its null end and copies the strings, so `uri` can be freed after
    // the call.
    const gchar* uris[] = {uri, nullptr};
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, kShowItemsTimeoutMs, nullptr,
        &error);
    g_free(uri);
    g_object_unref(bus);
    if (reply != nullptr) {
        g_variant_unref(reply);
        return ShowItems::shown;
    }
    const ShowItems outcome = no_file_manager(error) ? ShowItems::no_file_manager : ShowItems::failed;
    g_error_free(error);
    return outcome;
}

class GioFileOpener final : public FileOpener {
public:
    std::expected<void, OpenerFailure> open(const std::string& path, std::string_view mime_type) override {
        return launch_default(path, mime_type);
    }

    std::expected<void, OpenerFailure> reveal(const std::string& path) override {
        switch (show_items(path)) {
            case ShowItems::shown: return {};
            // A timeout arrives as G_IO_ERROR_TIMED_OUT, which `no_file_manager` does not list, so
            // it ends here.
            case ShowItems::failed: return std::unexpected(OpenerFailure::not_opened);
            case ShowItems::no_file_manager: break;
        }
        // For /home/me/a.txt this opens /home/me, with nothing selected.
        return launch_default(std::filesystem::path(path).parent_path().string(), kFolderType);
    }
};

}  // namespace

std::shared_ptr<FileOpener> system_file_opener() { return std::make_shared<GioFileOpener>(); }

}  // namespace veltrane::platform
