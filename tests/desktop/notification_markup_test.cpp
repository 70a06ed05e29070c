// Notifications as a freedesktop notification server receives them, on a
// private session bus: GIO hands the body to the server unchanged, so a body
// reaches a server that reads markup escaped, and one that reads text as it is.
#include <gtest/gtest.h>
#include <gio/gio.h>

#include <string>
#include <vector>

#include "core/json.hpp"
#include "desktop/plugins/system_services.hpp"

namespace veltrane::desktop {
namespace {

using core::Json;

// A program whose standard output is read a line at a time.
struct Reading {
    GSubprocess* process = nullptr;
    GDataInputStream* lines = nullptr;

    explicit Reading(std::vector<const char*> argv) {
        argv.push_back(nullptr);
        process = g_subprocess_newv(argv.data(), G_SUBPROCESS_FLAGS_STDOUT_PIPE, nullptr);
        lines = g_data_input_stream_new(g_subprocess_get_stdout_pipe(process));
    }
    ~Reading() {
        g_subprocess_force_exit(process);
        g_subprocess_wait(process, nullptr, nullptr);
        g_object_unref(lines);
        g_object_unref(process);
    }
    std::string next_line() {
        gchar* line = g_data_input_stream_read_line(lines, nullptr, nullptr, nullptr);
        std::string text = line != nullptr ? line : "";
        g_free(line);
        return text;
    }
};

// The stand-in server of the window checks, announcing `capabilities`.
struct FakeServer : Reading {
    static std::vector<const char*> with_program(std::vector<const char*> capabilities) {
        capabilities.insert(capabilities.begin(), VELTRANE_FAKE_NOTIFICATIONS);
        return capabilities;
    }
    explicit FakeServer(std::vector<const char*> capabilities) : Reading(with_program(std::move(capabilities))) {
        EXPECT_EQ(next_line(), "ready");
    }
};

TEST(NotificationMarkup, BodyReachesTheServerAsItShowsIt) {
    Reading bus({"dbus-daemon", "--session", "--nofork", "--print-address=1"});
    g_setenv("DBUS_SESSION_BUS_ADDRESS", bus.next_line().c_str(), TRUE);
    const std::string body = "R&D <b>notes</b> · <a href=\"file:///etc/passwd\">x</a> 'q'";
    const struct {
        std::vector<const char*> capabilities;
        std::string received;
    } cases[] = {
        {{"body", "body-markup", "body-hyperlinks"},
         "R&amp;D &lt;b&gt;notes&lt;/b&gt; · &lt;a href=&quot;file:///etc/passwd&quot;&gt;x&lt;/a&gt; &apos;q&apos;"},
        {{"body"}, body},
    };
    int number = 0;
    for (const auto& each : cases) {
        SCOPED_TRACE(each.capabilities.size());
        FakeServer server(each.capabilities);
        const std::string id = "dev.veltrane.test.notifications" + std::to_string(++number);
        GApplication* app = g_application_new(id.c_str(), G_APPLICATION_DEFAULT_FLAGS);
        ASSERT_TRUE(g_application_register(app, nullptr, nullptr));
        NotificationMarkup markup;
        const Json args{{"options", {{"title", "Task completed"}, {"body", body}}}};
        const auto answer = notification_command(app, "notify", args, markup);
        ASSERT_TRUE(answer && *answer);
        EXPECT_EQ(Json::parse(server.next_line()), (Json{{"title", "Task completed"}, {"body", each.received}}));
        g_object_unref(app);
    }
}

}  // namespace
}  // namespace veltrane::desktop
