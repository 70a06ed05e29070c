// The dialog module of the shell's service commands: native open and save
// choosers, answered when the user closes them.
#pragma once

#include <gtk/gtk.h>

#include <string_view>

#include "core/json.hpp"
#include "shell/command_call.hpp"

namespace veltrane::desktop {

// `open` and `save` with {"options": {title, directory, multiple, defaultPath,
// filters: [{name, extensions}]}}. The answer is null when cancelled, else
// the chosen path (a list of paths for `multiple`). Returns false for any
// other command.
bool run_dialog_command(GtkWindow* parent, std::string_view command, const core::Json& args,
                        const shell::Responder& responder);

}  // namespace veltrane::desktop
