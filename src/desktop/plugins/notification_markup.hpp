// Notification bodies as the desktop's notification server will show them.
// GIO hands a body unchanged to a freedesktop notification server, which
// reads it as markup when it says it can ("body-markup"): a task's title such
// as "R&D <b>notes</b>", which an agent may have proposed, would then be cut
// short, drawn bold or made a link. GNOME's own notification service and the
// desktop portal show a body as text.
#pragma once

#include <gio/gio.h>

#include <optional>
#include <string>
#include <string_view>

namespace veltrane::desktop {

class NotificationMarkup {
public:
    // `body` as this application's notification server must be given it to
    // show exactly `body`. Main thread.
    std::string body_for(GApplication* app, std::string_view body);

private:
    // Found at the first notification: GIO picks its way to the server then
    // and keeps it for the application's life.
    std::optional<bool> reads_markup_;
};

}  // namespace veltrane::desktop
