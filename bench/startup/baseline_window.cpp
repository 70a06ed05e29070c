// The start-up benchmark's baseline: the least a GTK + WebKitGTK program
// does to show a page, one window of the application's size on a blank
// document, with the same first-render report as the application.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "desktop/first_render.hpp"

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1536, 960);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    veltrane::desktop::report_first_render_if_asked(content);
    GtkWidget* view = webkit_web_view_new_with_user_content_manager(content);
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<!doctype html><html><body></body></html>", nullptr);

    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
