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

// Whether one of this application's own windows holds the clipboard. GDK
// also knows other applications' windows it has met (as foreign ones).
bool owned_here() {
    GdkWindow* owner = gdk_selection_owner_get(GDK_SELECTION_CLIPBOARD);
    return owner != nullptr && gdk_window_get_window_type(owner) != GDK_WINDOW_FOREIGN;
}

}  // namespace

std::vector<std::string> ClipboardReader::file_urls() {
    std::vector<std::string> urls;
    // What this application put on the clipboard was copied from a page in
    // its window, where a page's copy may add a list of any files it names:
    // the person copied words, not those files.
    if (owned_here()) return urls;
    const Selection selection = clipboard_contents("text/uri-list");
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
