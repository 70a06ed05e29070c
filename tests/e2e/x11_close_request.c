/* Asks the top-level window with the given title to close, the way a window
 * manager does when the user clicks the close button (WM_DELETE_WINDOW). */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <string.h>

/* Searches the window tree below the root, down to three levels, for a window whose name equals
   the argument exactly, then sends it the close message. The search goes depth first: a child's
   own name is tested before its descendants, and the first match ends it. The exit status is 0
   once the message is sent, 1 when the display cannot be opened or no window matches, and 2 on
   wrong usage. */
static Window find_titled(Display *display, Window parent, const char *title, int depth) {
    Window root_return, parent_return, *children = NULL, found = 0;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root_return, &parent_return, &children, &count)) return 0;
    for (unsigned int i = 0; i < count && !found; i++) {
        char *name = NULL;
        if (XFetchName(display, children[i], &name) && name) {
            if (strcmp(name, title) == 0) found = children[i];
            XFree(name);
        }
        if (!found && depth > 0) found = find_titled(display, children[i], title, depth - 1);
    }
    if (children) XFree(children);
    return found;
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s <window title>\n", argv[0]);
        return 2;
    }
    Display *display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    Window window = find_titled(display, DefaultRootWindow(display), argv[1], 2);
    if (!window) {
        fprintf(stderr, "no window titled %s\n", argv[1]);
        return 1;
    }
    XEvent event;
    memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    /* Format 32 makes Xlib take the data as longs, so the atom and the time go into data.l, one
       value in each element. */
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}
