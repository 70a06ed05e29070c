// The native save dialog of the window application: GTK's file chooser for
// saving, modal over the main window, answered through its response signal
// (the main loop keeps running; nothing waits inside GTK).
#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "platform/save_dialog.hpp"

namespace veltrane::desktop {

class NativeSaveDialog final : public platform::SaveDialog {
public:
    // `parent` gives the window the dialog belongs to (none once it is gone).
    explicit NativeSaveDialog(std::function<GtkWindow*()> parent) : parent_(std::move(parent)) {}

    void ask(const platform::SaveRequest& request, std::function<void(platform::SaveChoice)> answer) override;

private:
    std::function<GtkWindow*()> parent_;
};

}  // namespace veltrane::desktop
