/*
 * Handles the requests that reach outside the page: opening a web link, reading the clipboard and
 * restarting after an update. The first two are limited to the main window and check that before
 * touching anything. Only the link goes through a job; the other two run inside the table call.
 */
#include "shell/clipboard/clipboard_attachments.hpp"
#include "shell/commands/commands.hpp"
#include "shell/links/external_link.hpp"
#include "shell/restart_after_update.hpp"

namespace veltrane::shell::commands {

void open_external_url(CommandContext& ctx) {
    std::string window, url;
    if (!ctx.read_window(window) || !ctx.read_args({arg("url", url)})) return;
    if (!ctx.require_main_window("This window cannot open external links.")) return;
    // The link is checked and normalised before any job exists, and only the normalised form is
    // captured, so the text the page sent is never what gets opened.
    auto link = normalize_external_link(url);
    if (!link) {
        ctx.reject("Only HTTP or HTTPS web links without login credentials can be opened.");
        return;
    }
    ctx.run_job(
        [open = ctx.env().open_url, link = std::move(*link)]() -> std::expected<core::Json, std::string> {
            auto opened = open(link);
            if (!opened) return std::unexpected(std::move(opened.error()));
            return core::Json(nullptr);
        },
        "The link-opening task did not complete.");
}

void read_clipboard_attachments(CommandContext& ctx) {
    std::string window;
    if (!ctx.read_window(window)) return;
    if (!ctx.require_main_window("This window cannot read clipboard attachments.")) return;
    // The data directory is resolved before the clipboard is looked at, so a failure here is
    // reported even when there is no clipboard.
    auto data_dir = ctx.env().resolve_app_data_dir();
    if (!data_dir) {
        ctx.reject(data_dir.error());
        return;
    }
    // Without a clipboard (the headless runner) nothing has been copied.
    if (!ctx.env().clipboard) {
        ctx.responder().resolve_compact("[]");
        return;
    }
    // The shell:: prefix is needed: inside this namespace the plain name finds the command itself
    // first.
    auto attachments = shell::read_clipboard_attachments(*ctx.env().clipboard, *data_dir);
    if (!attachments) {
        ctx.reject(attachments.error());
        return;
    }
    ctx.responder().resolve_compact(std::move(*attachments));
}

void restart_app_after_update(CommandContext& ctx) {
    auto updates = ctx.updates();
    auto services = ctx.services();
    if (!updates || !services) return;
    // Answered only when the restart is refused or fails: on success this
    // process has been replaced.
    ctx.reject(restart_after_update(*updates, services->runtime, ctx.env().restart_process));
}

}  // namespace veltrane::shell::commands
