/*
 * Reads a dialog command's options, shows GTK's native file chooser and answers from its response
 * signal. run_dialog_command returns as soon as the chooser is shown, so what the answer needs
 * travels in a heap-allocated PendingDialog, which on_response frees together with the dialog. Bad
 * options are rejected before any dialog is made.
 */
#include "desktop/plugins/dialogs.hpp"

#include <array>
#include <filesystem>
#include <optional>
#include <vector>

#include "core/record.hpp"
#include "desktop/plugins/plugin_answer.hpp"

namespace veltrane::desktop {

namespace {

using core::Json;
using core::Presence;

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;
};

// Each member stays empty when its key is absent, so the command can tell a missing option from
// one set to false or to an empty text.
struct DialogOptions {
    std::optional<std::string> title;
    std::optional<bool> directory;
    std::optional<bool> multiple;
    std::optional<std::string> default_path;
    std::optional<std::vector<FileFilter>> filters;
};

[[nodiscard]] std::expected<FileFilter, std::string> read_filter(const Json& v) {
    FileFilter filter;
    const std::array fields{
        core::field("name", Presence::required, filter.name, core::read_string),
        core::field("extensions", Presence::required, filter.extensions, core::read_string_list),
    };
    if (auto read = core::read_record(v, "DialogFilter", fields, core::UnknownKeys::ignore); !read) {
        return std::unexpected(read.error());
    }
    return filter;
}

// The first bad filter fails the whole list, with that filter's message. An empty list is valid
// and adds no filter to the chooser.
[[nodiscard]] std::expected<std::vector<FileFilter>, std::string> read_filters(const Json& v) {
    if (!v.is_array()) return std::unexpected(core::invalid_type(v, "a sequence"));
    std::vector<FileFilter> filters;
    for (const auto& item : v) {
        auto filter = read_filter(item);
        if (!filter) return std::unexpected(filter.error());
        filters.push_back(std::move(*filter));
    }
    return filters;
}

[[nodiscard]] std::expected<DialogOptions, std::string> read_options(const Json& args) {
    DialogOptions o;
    const std::array fields{
        core::field("title", Presence::optional, o.title, core::read_string),
        core::field("directory", Presence::optional, o.directory, core::read_bool),
        core::field("multiple", Presence::optional, o.multiple, core::read_bool),
        core::field("defaultPath", Presence::optional, o.default_path, core::read_string),
        core::field("filters", Presence::optional, o.filters, read_filters),
    };
    if (auto read = core::read_record(options_of(args), "DialogOptions", fields, core::UnknownKeys::ignore); !read) {
        return std::unexpected(read.error());
    }
    return o;
}

void apply_default_path(GtkFileChooser* chooser, const std::string& path, bool saving) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        gtk_file_chooser_set_current_folder(chooser, path.c_str());
        return;
    }
    const std::filesystem::path given(path);
    // A bare name such as report.txt has no parent path, so the chooser keeps its own starting
    // folder.
    if (given.has_parent_path()) gtk_file_chooser_set_current_folder(chooser, given.parent_path().c_str());
    if (saving && given.has_filename()) gtk_file_chooser_set_current_name(chooser, given.filename().c_str());
}

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
    for (const auto& wanted : filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, wanted.name.c_str());
        for (const auto& extension : wanted.extensions) {
            // The extension png becomes *.png. A lone * is kept as it is, because *.* would leave
            // out files without a dot in their name.
            const std::string pattern = extension == "*" ? "*" : "*." + extension;
            gtk_file_filter_add_pattern(filter, pattern.c_str());
        }
        gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
    }
}

// Lives from the moment the chooser is shown until its response; `responder` is held by value
// because the caller's reference may be gone by then.
struct PendingDialog {
    shell::Responder responder;
    bool multiple;
};

// With `multiple` the result is a list even for one file; otherwise it is the first path, or null
// if there is none.
Json chosen_files(GtkFileChooser* chooser, bool multiple) {
    GSList* files = gtk_file_chooser_get_filenames(chooser);
    Json paths = Json::array();
    for (GSList* item = files; item != nullptr; item = item->next) {
        paths.push_back(std::string(static_cast<const char*>(item->data)));
    }
    // GTK hands over both the list and its strings; the paths were copied above.
    g_slist_free_full(files, g_free);
    if (multiple) return paths;
    return paths.empty() ? Json(nullptr) : paths.front();
}

// Any response other than accept, such as cancelling or closing the window, resolves with null and
// is not an error. The files must be read before the dialog's reference is dropped, and `pending`
// is deleted here, so this handler may run only once for each dialog.
void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    auto* pending = static_cast<PendingDialog*>(data);
    pending->responder.resolve(response == GTK_RESPONSE_ACCEPT ? chosen_files(GTK_FILE_CHOOSER(dialog), pending->multiple)
                                                               : Json(nullptr));
    delete pending;
    g_object_unref(dialog);
}

}  // namespace

bool run_dialog_command(GtkWindow* parent, std::string_view command, const Json& args,
                        const shell::Responder& responder) {
    // Checked before the options are read, so an unknown command leaves the responder untouched
    // for the caller.
    if (command != "open" && command != "save") return false;
    auto options = read_options(args);
    if (!options) {
        responder.reject(options.error());
        return true;
    }
    const bool saving = command == "save";
    // Saving ignores `directory` and `multiple`, since a save names exactly one file. When
    // opening, the two may be combined to choose several folders.
    const bool directory = !saving && options->directory.value_or(false);
    const bool multiple = !saving && options->multiple.value_or(false);
    const GtkFileChooserAction action = saving      ? GTK_FILE_CHOOSER_ACTION_SAVE
                                        : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                    : GTK_FILE_CHOOSER_ACTION_OPEN;
    // A missing title and the null button labels leave GTK's defaults in place. A native dialog is
    // not owned by its parent window, so the reference made here is the one on_response releases.
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(options->title ? options->title->c_str() : nullptr,
                                                               parent, action, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, multiple);
    // This matters only when saving: GTK then asks before an existing file is chosen.
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (options->default_path) apply_default_path(chooser, *options->default_path, saving);
    if (options->filters) add_filters(chooser, *options->filters);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    auto* pending = new PendingDialog{responder, multiple};
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
    // True means the command was taken on; its answer comes with the response.
    return true;
}

}  // namespace veltrane::desktop
