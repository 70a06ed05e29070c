#include "desktop/clipboard_reader.hpp"

#include <gtk/gtk.h>

#include <memory>

namespace veltrane::desktop {

namespace {

struct FreeSelection {
    void operator()(GtkSelectionData* data) const { gtk_selection_data_free(data); }
};
using Selection = std::unique_ptr<GtkSelectionData, FreeSelection>;

// Only a type the owner lists is asked for: some owners answer every
// request with their one kind of data, whatever type was asked.
Selection clipboard_contents(const std::string& mime_type) {
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    const GdkAtom type = gdk_atom_intern(mime_type.c_str(), FALSE);
    if (!gtk_clipboard_wait_is_target_available(clipboard, type)) return nullptr;
    return Selection(gtk_clipboard_wait_for_contents(clipboard, type));
}

}  // namespace

std::vector<std::string> ClipboardReader::file_urls() {
    const Selection selection = clipboard_contents("text/uri-list");
    std::vector<std::string> urls;
    if (!selection) return urls;
    // One link per line; comment lines and line ends are dropped.
    gchar** listed = gtk_selection_data_get_uris(selection.get());
    for (gchar** url = listed; url != nullptr && *url != nullptr; ++url) urls.emplace_back(*url);
    g_strfreev(listed);
    return urls;
}

std::optional<std::string> ClipboardReader::data(std::string_view mime_type) {
    const Selection selection = clipboard_contents(std::string(mime_type));
    if (!selection || gtk_selection_data_get_length(selection.get()) < 0) return std::nullopt;
    const guchar* bytes = gtk_selection_data_get_data(selection.get());
    return std::string(reinterpret_cast<const char*>(bytes),
                       static_cast<std::size_t>(gtk_selection_data_get_length(selection.get())));
}

}  // namespace veltrane::desktop
