/* A stand-in for the desktop's settings daemon: it owns the X screen's
 * XSETTINGS selection and publishes one setting, Net/ThemeName, taking a new
 * theme name from each line of standard input ("Adwaita-dark", "Adwaita").
 * That is how a desktop on X11 tells GTK programs of a switch to dark mode,
 * so the theme benchmark changes the system's appearance the way a person's
 * desktop does. Prints "ready" once it owns the selection, and "set <name>"
 * after each change. */
#include <X11/Xlib.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

static size_t padded(size_t length) { return (length + 3) & ~(size_t)3; }

static void put32(unsigned char *at, uint32_t value) { memcpy(at, &value, 4); }

/* The settings blob in the machine's byte order: one string setting. */
static size_t settings_blob(unsigned char *blob, uint32_t serial, const char *theme) {
    static const char name[] = "Net/ThemeName";
    const size_t name_length = sizeof name - 1, theme_length = strlen(theme);
    const uint16_t name_length16 = (uint16_t)name_length;
    size_t at = 0;
    memset(blob, 0, 512);
    const uint16_t probe = 1;
    blob[0] = *(const unsigned char *)&probe == 1 ? LSBFirst : MSBFirst;
    at = 4;
    put32(blob + at, serial), at += 4;
    put32(blob + at, 1), at += 4;
    blob[at] = 1; /* a string */
    memcpy(blob + at + 2, &name_length16, 2), at += 4;
    memcpy(blob + at, name, name_length), at += padded(name_length);
    put32(blob + at, serial), at += 4;
    put32(blob + at, (uint32_t)theme_length), at += 4;
    memcpy(blob + at, theme, theme_length), at += padded(theme_length);
    return at;
}

int main(void) {
    Display *display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    const int screen = DefaultScreen(display);
    char selection_name[32];
    snprintf(selection_name, sizeof selection_name, "_XSETTINGS_S%d", screen);
    const Atom selection = XInternAtom(display, selection_name, False);
    const Atom settings = XInternAtom(display, "_XSETTINGS_SETTINGS", False);
    const Atom manager = XInternAtom(display, "MANAGER", False);
    const Window root = RootWindow(display, screen);
    const Window owner = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);

    unsigned char blob[512];
    uint32_t serial = 0;
    size_t length = settings_blob(blob, serial, "Adwaita");
    XChangeProperty(display, owner, settings, settings, 8, PropModeReplace, blob, (int)length);
    XSetSelectionOwner(display, selection, owner, CurrentTime);
    if (XGetSelectionOwner(display, selection) != owner) {
        fprintf(stderr, "another settings manager runs\n");
        return 1;
    }
    XEvent announce = {0};
    announce.xclient.type = ClientMessage;
    announce.xclient.window = root;
    announce.xclient.message_type = manager;
    announce.xclient.format = 32;
    announce.xclient.data.l[0] = CurrentTime;
    announce.xclient.data.l[1] = (long)selection;
    announce.xclient.data.l[2] = (long)owner;
    XSendEvent(display, root, False, StructureNotifyMask, &announce);
    XFlush(display);
    printf("ready\n");
    fflush(stdout);

    char line[256];
    while (fgets(line, sizeof line, stdin)) {
        line[strcspn(line, "\r\n")] = '\0';
        if (line[0] == '\0' || strlen(line) > 200) continue;
        serial += 1;
        length = settings_blob(blob, serial, line);
        XChangeProperty(display, owner, settings, settings, 8, PropModeReplace, blob, (int)length);
        XFlush(display);
        printf("set %s\n", line);
        fflush(stdout);
    }
    XCloseDisplay(display);
    return 0;
}
