// The application configuration: the project's own file passes the build's
// checks with the values the window and the policy need; mistakes are named.
#include <gtest/gtest.h>

#include "shell/context/app_config.hpp"
#include "support/test_support.hpp"

namespace veltrane::shell {
namespace {

using core::Json;

// Reads config/app.json from the source tree anew on each call, so a test may change the value it
// gets without affecting another case.
Json project_config() {
    return Json::parse(testing::read_file(std::filesystem::path(VELTRANE_TEST_DIR) / ".." / "config" / "app.json"));
}

TEST(AppConfig, TheProjectConfigurationGivesTheWindowPolicyAndAllowedCommands) {
    auto config = read_app_config(embedded_app_config_text());
    ASSERT_TRUE(config) << config.error();
    EXPECT_EQ(config->product_name, "Veltrane");
    EXPECT_EQ(config->version, "0.7.2");
    EXPECT_EQ(config->identifier, "dev.veltrane.app");
    EXPECT_EQ(config->window.label, "main");
    EXPECT_EQ(config->window.url, "index.html");
    EXPECT_EQ(std::tuple(config->window.width, config->window.height, config->window.min_width,
                         config->window.min_height),
              std::tuple(1536, 960, 1100, 700));
    // The whole string is compared, so the order of the directives and of the sources inside them
    // counts, not just their presence. A source added to the policy must be added here too.
    EXPECT_EQ(config->content_security_policy(),
              "default-src 'self'; frame-src 'self' about: https: http:; script-src 'self' 'wasm-unsafe-eval'; "
              "worker-src 'self' blob:; style-src 'self' 'unsafe-inline'; img-src 'self' asset: "
              "http://asset.localhost data:; font-src 'self' data: blob:; connect-src 'self' ipc: "
              "http://ipc.localhost https://releases.veltrane.dev");
    // Both the command count and the window list are fixed, so granting the page one more command
    // fails here until the number is raised on purpose.
    EXPECT_EQ(config->allowed_commands.size(), 101u);
    EXPECT_EQ(config->allowed_windows, std::vector<std::string>{"main"});
    EXPECT_EQ(config->updater["endpoints"].size(), 2u);
    EXPECT_EQ(config->updater["pubkey"].get<std::string>().size(), 152u);
    // The embedded text is the project's file, compacted.
    EXPECT_EQ(Json::parse(embedded_app_config_text()), project_config());
}

// Each case puts one wrong value into an otherwise valid configuration, so the refusal can only
// come from that value.
TEST(AppConfig, MistakesAreRefusedWithTheirPlace) {
    struct Case {
        std::string pointer;
        Json value;
        std::string error;
    };
    // Two cases fail through their relation to the rest of the file: minWidth 5000 is a valid
    // number, refused because the width is 1536, and "colour" is a key the window section does not
    // know, which assigning through the pointer creates.
    const Case cases[] = {
        {"/window/width", "wide", "window: invalid type: string \"wide\", expected i32"},
        {"/window/colour", "red", "window: unknown field `colour`"},
        {"/window/titleBarStyle", "floating", "window: unknown titleBarStyle \"floating\""},
        {"/window/minWidth", 5000, "window: the window is smaller than its minimum size"},
        {"/window/url", "/index.html", "window: url must be relative"},
        {"/security/assetScope", Json::array({"$APPDATA/../**"}), "security: unsupported asset scope"},
        {"/security/assetScope", Json::array({"/etc/**"}), "security: unsupported asset scope"},
        {"/security/csp", Json::array({"default-src 'self'; script-src *"}), "security: invalid csp directive"},
        {"/allowedCommands/commands", Json::array({"window|set_size"}), "allowedCommands: invalid command name"},
        {"/identifier", "../escape", "invalid identifier ../escape"},
        {"/updater", "none", "invalid type: string \"none\", expected an object"},
    };
    for (const auto& c : cases) {
        Json config = project_config();
        config[Json::json_pointer(c.pointer)] = c.value;
        auto read = read_app_config(core::write_json_compact(config));
        ASSERT_FALSE(read) << c.pointer;
        // The table holds the beginning of each message, so text that follows it, such as a
        // position, is free to change.
        EXPECT_TRUE(read.error().starts_with(c.error)) << read.error();
    }
    Json missing = project_config();
    missing.erase("version");
    EXPECT_EQ(read_app_config(core::write_json_compact(missing)).error(), "missing field `version`");
    // Given as raw text because a Json object holds each key once, so a repeated name cannot be
    // made by editing the parsed configuration.
    EXPECT_FALSE(read_app_config(R"({"productName":"a","productName":"b"})"));
}

}  // namespace
}  // namespace veltrane::shell
