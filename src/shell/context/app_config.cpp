/*
 * Turns the configuration text into an AppConfig or a single error text. read_app_config parses
 * the JSON and binds each key to a reader; window, security and allowedCommands have readers of
 * their own, which check the record's shape first and its values afterwards. The security and
 * command lists land in local structs and are moved into the flat AppConfig only after the last
 * check. Later code leans on these checks: the asset scope cuts its patterns at fixed lengths, and
 * the policy string is joined without escaping.
 */
#include "shell/context/app_config.hpp"

#include <array>

#include "core/record.hpp"
#include "core/text.hpp"

namespace veltrane::shell {

namespace {

using core::FieldSpec;
using core::Json;
using core::Presence;

// Nested records name themselves in their errors: "window: missing field `width`".
std::string in_section(std::string_view section, std::string_view error) {
    return core::fill("{}: {}", {section, error});
}

// Accepts 1 to 100000 inclusive, so 0 and 100001 both fail with the value in the message.
[[nodiscard]] std::expected<int, std::string> read_dimension(const Json& v) {
    auto got = core::read_i32(v);
    if (!got) return std::unexpected(got.error());
    if (*got <= 0 || *got > 100000) return std::unexpected(core::fill("invalid size {}", {std::to_string(*got)}));
    return *got;
}

[[nodiscard]] std::expected<WindowConfig, std::string> read_window(const Json& v) {
    WindowConfig w;
    // Ties a boolean key to its member by reference. These keys are registered as defaulted, and
    // the members already hold starting values from WindowConfig, such as true for resizable and
    // false for center.
    auto flag = [](std::string_view name, bool& target) {
        return core::field(name, Presence::defaulted, target, core::read_bool);
    };
    // Each entry refers to a member of `w`, so read_record fills the struct as a side effect and
    // its result is used only for the error. The checks on values have to wait until that call has
    // succeeded.
    const std::array fields{
        core::field("label", Presence::required, w.label, core::read_string),
        core::field("url", Presence::required, w.url, core::read_string),
        core::field("title", Presence::required, w.title, core::read_string),
        core::field("width", Presence::required, w.width, read_dimension),
        core::field("height", Presence::required, w.height, read_dimension),
        core::field("minWidth", Presence::required, w.min_width, read_dimension),
        core::field("minHeight", Presence::required, w.min_height, read_dimension),
        flag("resizable", w.resizable),
        flag("maximizable", w.maximizable),
        flag("minimizable", w.minimizable),
        flag("closable", w.closable),
        flag("visible", w.visible),
        flag("focus", w.focus),
        flag("decorations", w.decorations),
        flag("fullscreen", w.fullscreen),
        flag("maximized", w.maximized),
        flag("alwaysOnTop", w.always_on_top),
        flag("center", w.center),
        core::field("titleBarStyle", Presence::required, w.title_bar_style, core::read_string),
        flag("hiddenTitle", w.hidden_title),
    };
    if (auto read = core::read_record(v, "WindowConfig", fields, core::UnknownKeys::refuse); !read) {
        return std::unexpected(in_section("window", read.error()));
    }
    // The reader takes any string, so the two spellings are enforced here. The comparison is
    // exact: "Overlay" is refused.
    if (w.title_bar_style != "visible" && w.title_bar_style != "overlay") {
        return std::unexpected(
            in_section("window", core::fill("unknown titleBarStyle {}", {core::debug_quote(w.title_bar_style)})));
    }
    // build_context puts "/" before the url to get the asset key: "index.html" becomes
    // "/index.html", but "/index.html" would become "//index.html". The empty test must come first
    // because front() needs a character.
    if (w.url.empty() || w.url.front() == '/') return std::unexpected(in_section("window", "url must be relative"));
    // Equality passes: with minWidth 800, a width of 800 is accepted and 799 is not.
    if (w.width < w.min_width || w.height < w.min_height) {
        return std::unexpected(in_section("window", "the window is smaller than its minimum size"));
    }
    return w;
}

struct Security {
    std::vector<std::string> csp;
    std::vector<std::string> asset_scope;
};

[[nodiscard]] std::expected<Security, std::string> read_security(const Json& v) {
    Security s;
    const std::array fields{
        core::field("csp", Presence::required, s.csp, core::read_string_list),
        core::field("assetScope", Presence::required, s.asset_scope, core::read_string_list),
    };
    if (auto read = core::read_record(v, "Security", fields, core::UnknownKeys::refuse); !read) {
        return std::unexpected(in_section("security", read.error()));
    }
    // The directives are later joined with "; " into one header value. A semicolon inside an entry
    // would begin another directive, a comma another policy, and a line break would end the header
    // line.
    for (const auto& directive : s.csp) {
        if (directive.empty() || directive.find_first_of(";,\r\n") != std::string::npos) {
            return std::unexpected(
                in_section("security", core::fill("invalid csp directive {}", {core::debug_quote(directive)})));
        }
    }
    for (const auto& pattern : s.asset_scope) {
        const std::string_view prefix = "$APPDATA/";
        const std::string_view suffix = "/**";
        const bool shaped = pattern.starts_with(prefix) && pattern.ends_with(suffix) &&
                            pattern.size() > prefix.size() + suffix.size() &&
                            pattern.find("..") == std::string::npos && pattern.find('*') == pattern.size() - 2;
        if (!shaped) {
            return std::unexpected(
                in_section("security", core::fill("unsupported asset scope {}", {core::debug_quote(pattern)})));
        }
    }
    return s;
}

struct Allowed {
    std::vector<std::string> windows;
    std::vector<std::string> commands;
};

[[nodiscard]] std::expected<Allowed, std::string> read_allowed(const Json& v) {
    Allowed a;
    const std::array fields{
        core::field("windows", Presence::required, a.windows, core::read_string_list),
        core::field("commands", Presence::required, a.commands, core::read_string_list),
    };
    if (auto read = core::read_record(v, "AllowedCommands", fields, core::UnknownKeys::refuse); !read) {
        return std::unexpected(in_section("allowedCommands", read.error()));
    }
    for (const auto& name : a.commands) {
        const auto bar = name.find('|');
        // In "plugin:app|quit" the bar is at index 10. A bar at 7 directly follows the 7
        // characters of "plugin:", leaving the module empty; a bar in last place leaves the
        // command empty. Only the first bar is looked at.
        if (!name.starts_with("plugin:") || bar == std::string::npos || bar == 7 || bar + 1 == name.size()) {
            return std::unexpected(
                in_section("allowedCommands", core::fill("invalid command name {}", {core::debug_quote(name)})));
        }
    }
    return a;
}

}  // namespace

std::string AppConfig::content_security_policy() const {
    std::string policy;
    for (const auto& directive : csp_directives) {
        // An empty string marks the first directive, which works because read_security refuses
        // empty entries. Entries "a" and "b" give "a; b"; an empty list gives an empty string.
        if (!policy.empty()) policy += "; ";
        policy += directive;
    }
    return policy;
}

std::expected<AppConfig, std::string> read_app_config(std::string_view text) {
    auto parsed = core::parse_json(text, core::DuplicateKeys::refuse);
    if (!parsed) return std::unexpected(parsed.error());

    AppConfig config;
    Security security;
    Allowed allowed;
    const std::array fields{
        core::field("productName", Presence::required, config.product_name, core::read_string),
        core::field("version", Presence::required, config.version, core::read_string),
        core::field("identifier", Presence::required, config.identifier, core::read_string),
        core::field("description", Presence::required, config.description, core::read_string),
        core::field("window", Presence::required, config.window, read_window),
        core::field("security", Presence::required, security, read_security),
        FieldSpec{"updater", Presence::required,
                  [&config](const Json& v) -> std::expected<void, std::string> {
                      if (!v.is_object()) return std::unexpected(core::invalid_type(v, "an object"));
                      config.updater = v;
                      return {};
                  }},
        core::field("allowedCommands", Presence::required, allowed, read_allowed),
    };
    if (auto read = core::read_record(*parsed, "AppConfig", fields, core::UnknownKeys::refuse); !read) {
        return std::unexpected(read.error());
    }
    // The identifier becomes a directory name: keep it to a plain reverse-DNS form.
    const bool plain_identifier =
        !config.identifier.empty() && config.identifier.front() != '.' &&
        config.identifier.find("..") == std::string::npos &&
        config.identifier.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-") ==
            std::string::npos;
    if (!plain_identifier) return std::unexpected(core::fill("invalid identifier {}", {config.identifier}));
    config.csp_directives = std::move(security.csp);
    config.asset_scope = std::move(security.asset_scope);
    config.allowed_windows = std::move(allowed.windows);
    config.allowed_commands = std::move(allowed.commands);
    return config;
}

}  // namespace veltrane::shell
