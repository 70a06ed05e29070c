/* A notification server for end-to-end tests: owns
 * org.freedesktop.Notifications on the session bus and writes each Notify it
 * receives to standard output as one JSON line {"title":...,"body":...},
 * flushed at once. Prints "ready" once it owns the name; runs until killed.
 * Its arguments are the capabilities it announces ("body" when none). */
#include <gio/gio.h>
#include <stdio.h>
#include <stdlib.h>

/* GDBus checks incoming calls against this description, so `on_call` sees only these methods, with
   arguments of these types. In Notify the title is argument 3 and the body argument 4, counted
   from 0. */
static const char introspection[] =
    "<node><interface name='org.freedesktop.Notifications'>"
    "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
    "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='as' direction='in'/><arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
    "<arg type='u' direction='out'/></method>"
    "<method name='CloseNotification'><arg type='u' direction='in'/></method>"
    "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
    "<method name='GetServerInformation'><arg type='s' direction='out'/><arg type='s' direction='out'/>"
    "<arg type='s' direction='out'/><arg type='s' direction='out'/></method>"
    "</interface></node>";

/* Starts at 1 because 0 is not a valid notification id. */
static guint32 next_id = 1;
/* The NULL marks the end of the list, which has no separate length. */
static const gchar *default_capabilities[] = {"body", NULL};
static const gchar **capabilities = default_capabilities;

static void print_json_string(const char *text) {
    putchar('"');
    for (const unsigned char *c = (const unsigned char *)text; *c; ++c) {
        if (*c == '"' || *c == '\\') printf("\\%c", *c);
        else if (*c < 0x20) printf("\\u%04x", *c);
        else putchar(*c);
    }
    putchar('"');
}

static void on_call(GDBusConnection *connection, const gchar *sender, const gchar *path, const gchar *interface,
                    const gchar *method, GVariant *parameters, GDBusMethodInvocation *invocation, gpointer data) {
    (void)connection, (void)sender, (void)path, (void)interface, (void)data;
    if (g_strcmp0(method, "Notify") == 0) {
        const gchar *summary = NULL, *body = NULL;
        /* "&s" lends a pointer into the parameters, so neither string is freed here. */
        g_variant_get_child(parameters, 3, "&s", &summary);
        g_variant_get_child(parameters, 4, "&s", &body);
        fputs("{\"title\":", stdout);
        print_json_string(summary);
        fputs(",\"body\":", stdout);
        print_json_string(body);
        fputs("}\n", stdout);
        /* Flushed before the reply is sent, so the line is already written when the caller learns
           that its call succeeded. */
        fflush(stdout);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", next_id++));
    } else if (g_strcmp0(method, "GetCapabilities") == 0) {
        /* "^as" reads a NULL-terminated array of strings. */
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", capabilities));
    } else if (g_strcmp0(method, "GetServerInformation") == 0) {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "fake", "tests", "1", "1.2"));
    } else {
        /* Only CloseNotification is left, which returns nothing. */
        g_dbus_method_invocation_return_value(invocation, NULL);
    }
}

static const GDBusInterfaceVTable vtable = {on_call, NULL, NULL, {0}};

/* Runs once the bus is connected but before the name is requested, so the object is already there
   when clients can first see the name. */
static void on_bus(GDBusConnection *connection, const gchar *name, gpointer data) {
    (void)name;
    GDBusNodeInfo *node = data;
    g_dbus_connection_register_object(connection, "/org/freedesktop/Notifications", node->interfaces[0], &vtable,
                                      NULL, NULL, NULL);
}

static void on_name(GDBusConnection *connection, const gchar *name, gpointer data) {
    (void)connection, (void)name, (void)data;
    puts("ready");
    fflush(stdout);
}

/* Called when there is no connection, when the name belongs to another process or when it is lost
   later. Exiting makes that visible at once instead of leaving a test waiting for "ready". */
static void on_lost(GDBusConnection *connection, const gchar *name, gpointer data) {
    (void)connection, (void)name, (void)data;
    fputs("could not own org.freedesktop.Notifications\n", stderr);
    exit(1);
}

int main(int argc, char **argv) {
    /* argv ends in NULL as well, so its tail serves as the list without copying: the arguments
       "body actions" give {"body", "actions", NULL}. */
    if (argc > 1) capabilities = (const gchar **)argv + 1;
    GDBusNodeInfo *node = g_dbus_node_info_new_for_xml(introspection, NULL);
    /* Returns at once; the callbacks run from the main loop below and receive the parsed
       description as their data, so it is kept until the process ends. */
    g_bus_own_name(G_BUS_TYPE_SESSION, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE, on_bus, on_name,
                   on_lost, node, NULL);
    g_main_loop_run(g_main_loop_new(NULL, FALSE));
    return 0;
}
