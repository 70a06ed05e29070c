#include "desktop/desktop_shell.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "core/ids.hpp"
#include "desktop/app_windows.hpp"
#include "desktop/asset_schemes.hpp"
#include "desktop/automation.hpp"
#include "desktop/clipboard_reader.hpp"
#include "desktop/downloads.hpp"
#include "desktop/first_render.hpp"
#include "desktop/ipc_replies.hpp"
#include "desktop/ipc_scheme.hpp"
#include "desktop/main_thread.hpp"
#include "desktop/main_window.hpp"
#include "desktop/page_flush.hpp"
#include "desktop/page_script.hpp"
#include "desktop/save_dialog.hpp"
#include "desktop/plugins/desktop_plugins.hpp"
#include "platform/instance_lock.hpp"
#include "shell/bridge/event_hub.hpp"
#include "shell/bridge/ipc_bridge.hpp"
#include "shell/setup.hpp"

namespace veltrane::desktop {

namespace {

constexpr std::chrono::milliseconds kPageFlushLimit{2000};

[[noreturn]] void fail_start(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    std::_Exit(101);
}

class DesktopShell {
public:
    DesktopShell(shell::AppCore& core, const shell::AppContext& context, const LaunchOptions& options)
        : core_(core),
          context_(context),
          options_(options),
          events_([this](const std::string& window, std::uint64_t handler, std::string message) {
              ipc_->deliver(window, handler, std::move(message));
          }) {
        auto& queue = core_.main_queue();
        core_.env().emit_json_text = [this, &queue](std::string_view event, std::string payload_json) {
            queue.post([this, event = std::string(event), payload = std::move(payload_json)] {
                events_.emit(event, payload);
            });
        };
        core_.env().send_channel = [this, &queue](const std::string& window, std::uint64_t channel, std::string message) {
            queue.post([this, window, channel, message = std::move(message)]() mutable {
                ipc_->deliver(window, channel, std::move(message));
            });
        };
    }

    int run() {
        if (!gtk_init_check(nullptr, nullptr)) {
            const char* display = std::getenv("DISPLAY");
            fail_start(std::string("Cannot initialize Veltrane: cannot open display ") + (display ? display : ""));
        }
        app_ = gtk_application_new(context_.config.identifier.c_str(), G_APPLICATION_DEFAULT_FLAGS);
        g_signal_connect(app_, "startup", G_CALLBACK(on_startup), this);
        g_signal_connect(app_, "activate", G_CALLBACK(on_activate), this);
        register_instance();
        const int status = g_application_run(G_APPLICATION(app_), 0, nullptr);
        core_.main_queue().set_waker(nullptr);
        if (!core_.exit()) {
            // A job stuck in a system call still uses the runtime: end without destroying it.
            std::fflush(nullptr);
            std::_Exit(status);
        }
        g_object_unref(app_);
        return status;
    }

private:
    // One instance per session: a second launch activates the first one.
    // Without a session bus, a lock in the data directory (lock_instance)
    // keeps a second start on the same data from running beside the first.
    void register_instance() {
        GError* error = nullptr;
        if (g_application_register(G_APPLICATION(app_), nullptr, &error)) {
            // Without a session bus GLib registers the application as one of many.
            activated_over_bus_ = g_application_get_dbus_connection(G_APPLICATION(app_)) != nullptr;
            return;
        }
        g_clear_error(&error);
        g_application_set_flags(G_APPLICATION(app_), G_APPLICATION_NON_UNIQUE);
        if (!g_application_register(G_APPLICATION(app_), nullptr, &error)) {
            fail_start(std::string("Cannot initialize Veltrane: ") + error->message);
        }
    }

    // Takes the instance lock when there is no session bus. Before the data
    // directory exists (the first start, or one that migrates the previous
    // brand's data) the lock waits for the setup hook to create it.
    void lock_instance_without_bus() {
        if (activated_over_bus_ || instance_lock_) return;
        auto data_dir = core_.env().resolve_app_data_dir();
        if (!data_dir || !std::filesystem::is_directory(*data_dir)) return;  // the setup hook has its say
        auto lock = platform::lock_instance(*data_dir);
        if (lock) {
            instance_lock_ = std::move(*lock);
        } else if (lock.error().held_by_another) {
            std::fprintf(stderr,
                         "Veltrane is already running on %s; without a session bus this start cannot show its window.\n",
                         data_dir->c_str());
            std::fflush(stderr);
            std::_Exit(1);
        } else {
            std::fprintf(stderr, "Veltrane cannot make sure that it runs only once: %s\n", lock.error().message.c_str());
        }
    }

    static void on_startup(GApplication*, gpointer self) { static_cast<DesktopShell*>(self)->startup(); }
    static void on_activate(GApplication*, gpointer self) { static_cast<DesktopShell*>(self)->activate(); }

    // The event loop is ready (first instance only): the window, then the setup hook.
    void startup() {
        lock_instance_without_bus();
        attach_to_main_loop(core_.main_queue());
        core_.env().clipboard = std::make_shared<ClipboardReader>();
        core_.env().save_dialog = std::make_shared<NativeSaveDialog>([this]() -> GtkWindow* {
            const AppWindow* window = windows_.by_label(shell::kMainWindowLabel);
            return window != nullptr ? window->window : nullptr;
        });
        plugins_ = std::make_unique<DesktopPlugins>(G_APPLICATION(app_), windows_, context_.config);
        bridge_ = std::make_unique<shell::IpcBridge>(context_.config, events_, *plugins_,
                                                     [this](shell::CommandCall call) { core_.dispatch(std::move(call)); });
        ipc_ = std::make_unique<IpcScheme>(*bridge_, windows_, *core_.env().tasks, core_.main_queue(),
                                           core::new_uuid_v4());

        WebKitWebContext* web_context = webkit_web_context_new_ephemeral();
        webkit_web_context_set_cache_model(web_context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
        refuse_downloads(web_context);
        register_asset_schemes(web_context, context_, core_.env());
        ipc_->register_on(web_context);
        replies_ = std::make_unique<IpcReplies>(*bridge_, *core_.env().tasks, core_.main_queue(), ipc_->invoke_key(),
                                                std::string(shell::kMainWindowLabel));
        if (options_.automation) {
            enable_automation(web_context, context_.config, [this] { return main_view(); });
        }

        WebKitUserContentManager* content = webkit_user_content_manager_new();
        const std::string bridge_script = page_bridge_script(kIpcBaseUrl, ipc_->invoke_key());
        // Only the application's own documents get the bridge: never a blank
        // document or an error page in their place.
        const std::string own_documents = std::string(kAppOrigin) + "/*";
        const char* const bridge_allowed[] = {own_documents.c_str(), nullptr};
        WebKitUserScript* script =
            webkit_user_script_new(bridge_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, bridge_allowed, nullptr);
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
        replies_->register_on(content);
        report_first_render_if_asked(content);

        use_app_icon_for_windows();
        const AppWindow window =
            create_main_window(app_, context_.config.window, {web_context, content, options_.automation});
        windows_.add(window);
        g_signal_connect(window.view, "load-changed", G_CALLBACK(on_load_changed), this);
        if (options_.automation) g_signal_connect(window.view, "close", G_CALLBACK(on_view_closed), app_);
        g_object_unref(content);
        g_object_unref(web_context);

        install_quit_paths();
        if (auto setup = core_.run_setup_hook(); !setup) fail_start(shell::setup_failure_text(setup.error()));
        lock_instance_without_bus();
    }

    // A later launch (or the first): a hidden window is shown and focused again.
    void activate() {
        const AppWindow* window = windows_.by_label(shell::kMainWindowLabel);
        if (window != nullptr && !gtk_widget_get_visible(GTK_WIDGET(window->window))) present_window(*window);
    }

    WebKitWebView* main_view() const {
        const AppWindow* window = windows_.by_label(shell::kMainWindowLabel);
        return window != nullptr ? window->view : nullptr;
    }

    void install_quit_paths() {
        GSimpleAction* quit = g_simple_action_new("quit", nullptr);
        g_signal_connect_swapped(quit, "activate", G_CALLBACK(quit_requested), this);
        g_action_map_add_action(G_ACTION_MAP(app_), G_ACTION(quit));
        g_object_unref(quit);
        const char* accels[] = {"<Primary>q", nullptr};
        gtk_application_set_accels_for_action(app_, "app.quit", accels);
        for (const int signal : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(signal, quit_on_signal, this);
    }

    static gboolean quit_on_signal(gpointer self) {
        quit_requested(self);
        return G_SOURCE_CONTINUE;
    }

    // The page stores its last changes first (at most about 2 s), then the
    // exit sequence runs; a second request does not wait again.
    static void quit_requested(gpointer self) {
        auto* shell = static_cast<DesktopShell*>(self);
        WebKitWebView* view = shell->main_view();
        if (shell->quitting_ || view == nullptr) {
            g_application_quit(G_APPLICATION(shell->app_));
            return;
        }
        shell->quitting_ = true;
        flush_page_then(view, kPageFlushLimit, [app = shell->app_] { g_application_quit(G_APPLICATION(app)); });
    }

    // A page that starts over has none of the callbacks the old one registered.
    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
        auto* shell = static_cast<DesktopShell*>(self);
        if (event != WEBKIT_LOAD_COMMITTED) return;
        if (const AppWindow* window = shell->windows_.by_view(view)) {
            shell->events_.forget_window(window->label);
            shell->ipc_->forget_window(window->label);
        }
    }

    static void on_view_closed(WebKitWebView*, gpointer app) { g_application_quit(G_APPLICATION(app)); }

    shell::AppCore& core_;
    const shell::AppContext& context_;
    LaunchOptions options_;
    GtkApplication* app_ = nullptr;
    bool quitting_ = false;
    AppWindows windows_;
    shell::EventHub events_;
    std::unique_ptr<DesktopPlugins> plugins_;
    std::unique_ptr<shell::IpcBridge> bridge_;
    std::unique_ptr<IpcScheme> ipc_;
    std::unique_ptr<IpcReplies> replies_;
    bool activated_over_bus_ = false;  // a second launch hands over to this one
    core::UniqueFd instance_lock_;  // held until the process ends
};

}  // namespace

int run_desktop_shell(shell::AppCore& core, const shell::AppContext& context, const LaunchOptions& options) {
    DesktopShell shell(core, context, options);
    return shell.run();
}

}  // namespace veltrane::desktop
