/* A file manager for tests: owns org.freedesktop.FileManager1 on the session
 * bus, appends the URIs of each ShowItems call to the file named by its
 * first argument (one per line), and once it owns the name runs the rest of
 * its arguments as a command with its own standard streams. It ends with
 * that command's exit status. Run inside dbus-run-session. */
#include <gio/gio.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

/* All three methods take a string array and a string, and GDBus checks each incoming call against
   this description before on_call sees it, so the parameters there have the type it unpacks. */
static const char introspection[] =
    "<node><interface name='org.freedesktop.FileManager1'>"
    "<method name='ShowItems'><arg type='as' direction='in'/><arg type='s' direction='in'/></method>"
    "<method name='ShowFolders'><arg type='as' direction='in'/><arg type='s' direction='in'/></method>"
    "<method name='ShowItemProperties'><arg type='as' direction='in'/><arg type='s' direction='in'/></method>"
    "</interface></node>";

static const char *record_path;
static char **command;
static GMainLoop *loop;
/* Stays 1 unless the command ends, so a failed spawn or a lost name ends in failure. */
static int status = 1;

static void on_call(GDBusConnection *connection, const gchar *sender, const gchar *path, const gchar *interface,
                    const gchar *method, GVariant *parameters, GDBusMethodInvocation *invocation, gpointer data) {
    (void)connection, (void)sender, (void)path, (void)interface, (void)data;
    if (g_strcmp0(method, "ShowItems") == 0) {
        /* The file is opened and closed within the call, so the lines are written out before the
           reply below lets the caller go on and read them. */
        FILE *record = fopen(record_path, "a");
        GVariantIter *uris = NULL;
        const gchar *uri = NULL;
        /* "as" allocates an iterator that must be freed, while "&s" in the loop borrows each
           string from parameters, so those are not freed. */
        g_variant_get(parameters, "(as&s)", &uris, NULL);
        while (g_variant_iter_next(uris, "&s", &uri)) fprintf(record, "%s\n", uri);
        g_variant_iter_free(uris);
        fclose(record);
    }
    /* ShowFolders and ShowItemProperties get this empty reply too, and leave no record. */
    g_dbus_method_invocation_return_value(invocation, NULL);
}

static const GDBusInterfaceVTable vtable = {on_call, NULL, NULL, {0}};

/* Passes on the command's exit code, 3 for exit 3; a command killed by a signal has none and
   counts as 1. */
static void on_child_exit(GPid pid, gint wait_status, gpointer data) {
    (void)pid, (void)data;
    status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 1;
    g_main_loop_quit(loop);
}

/* GLib calls this once connected but before it requests the name, so the object is there when the
   first caller finds the name. */
static void on_bus(GDBusConnection *connection, const gchar *name, gpointer data) {
    (void)name, (void)data;
    GDBusNodeInfo *node = g_dbus_node_info_new_for_xml(introspection, NULL);
    g_dbus_connection_register_object(connection, "/org/freedesktop/FileManager1", node->interfaces[0], &vtable,
                                      NULL, NULL, NULL);
    g_dbus_node_info_unref(node);
}

static void on_name(GDBusConnection *connection, const gchar *name, gpointer data) {
    (void)connection, (void)name, (void)data;
    GPid child;
    GError *error = NULL;
    /* Without DO_NOT_REAP_CHILD the child watch could not collect the exit status. PATH is not
       searched, so the command must be given as a path. */
    if (!g_spawn_async(NULL, command, NULL, G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_CHILD_INHERITS_STDIN, NULL, NULL,
                       &child, &error)) {
        fprintf(stderr, "fake_file_manager: %s\n", error->message);
        g_main_loop_quit(loop);
        return;
    }
    g_child_watch_add(child, on_child_exit, NULL);
}

static void on_name_lost(GDBusConnection *connection, const gchar *name, gpointer data) {
    (void)connection, (void)name, (void)data;
    fprintf(stderr, "fake_file_manager: cannot own the name\n");
    g_main_loop_quit(loop);
}

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: fake_file_manager RECORD COMMAND...\n");
        return 2;
    }
    record_path = argv[1];
    /* argv ends with a null pointer, so its tail is already the terminated vector that
       g_spawn_async needs. */
    command = argv + 2;
    loop = g_main_loop_new(NULL, FALSE);
    g_bus_own_name(G_BUS_TYPE_SESSION, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE, on_bus, on_name,
                   on_name_lost, NULL, NULL);
    g_main_loop_run(loop);
    return status;
}
