/*
 * Shows GTK's native chooser for saving and hands the user's choice to a callback later, from the
 * main loop. ask() builds the chooser and returns at once; on_response turns the result into a
 * SaveChoice, releases the chooser and runs the callback. The callback travels in a PendingSave
 * that the signal connection owns.
 */
#include "desktop/save_dialog.hpp"

namespace veltrane::desktop {

namespace {

// Lives as long as the chooser's response handler: when the chooser goes
// away unanswered, the answer is dropped unrun and the waiting job sees a
// closed channel.
struct PendingSave {
    std::function<void(platform::SaveChoice)> answer;
};

// A default SaveChoice stands for no file. A file that GIO cannot map to a local path is answered
// with its URI instead.
platform::SaveChoice chosen(GtkFileChooser* chooser) {
    platform::SaveChoice choice;
    GFile* file = gtk_file_chooser_get_file(chooser);
    if (file == nullptr) return choice;
    if (char* path = g_file_get_path(file)) {
        choice = {platform::SaveChoice::Kind::local_path, path};
        g_free(path);
    } else {
        char* uri = g_file_get_uri(file);
        choice = {platform::SaveChoice::Kind::not_local, uri != nullptr ? uri : ""};
        g_free(uri);
    }
    g_object_unref(file);
    return choice;
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    auto* pending = static_cast<PendingSave*>(data);
    const platform::SaveChoice choice =
        response == GTK_RESPONSE_ACCEPT ? chosen(GTK_FILE_CHOOSER(dialog)) : platform::SaveChoice{};
    // Moved out first, because the unref below destroys `pending`. The callback runs last, when
    // the chooser's reference is already released.
    auto answer = std::move(pending->answer);
    g_object_unref(dialog);  // frees `pending` with its handler
    if (answer) answer(choice);
}

void free_pending(gpointer data, GClosure*) { delete static_cast<PendingSave*>(data); }

}  // namespace

void NativeSaveDialog::ask(const platform::SaveRequest& request, std::function<void(platform::SaveChoice)> answer) {
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(request.title.c_str(), parent_ ? parent_() : nullptr,
                                                                GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), request.suggested_name.c_str());
    // The chooser's creating reference is not stored anywhere: on_response drops it, and
    // free_pending runs once the handler is disconnected.
    g_signal_connect_data(chooser, "response", G_CALLBACK(on_response), new PendingSave{std::move(answer)},
                          free_pending, GConnectFlags{});
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace veltrane::desktop
