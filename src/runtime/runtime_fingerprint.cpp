#include "runtime/runtime_fingerprint.hpp"

namespace veltrane::runtime {
namespace {

using core::Json;

template <class Profile, class Describe>
Json optional_part(const std::optional<Profile>& part, Describe describe) {
    return part ? describe(*part) : Json(nullptr);
}

Json permissions_fingerprint(const RuntimePermissions& permissions) {
    return Json{
        {"claude", optional_part(permissions.claude,
                                 [](const ClaudePermissions& claude) {
                                     return Json{{"additionalDirectories", claude.additional_directories},
                                                 {"allowedTools", claude.allowed_tools},
                                                 {"disallowedTools", claude.disallowed_tools},
                                                 {"mode", claude.mode}};
                                 })},
        {"codex", optional_part(permissions.codex,
                                [](const CodexPermissions& codex) {
                                    return Json{{"additionalDirectories", codex.additional_directories},
                                                {"network", codex.network},
                                                {"sandbox", codex.sandbox}};
                                })},
        {"generic", optional_part(permissions.generic,
                                  [](const GenericPermissions& generic) { return Json{{"args", generic.args}}; })},
        {"kimi", optional_part(permissions.kimi, [](const KimiPermissions& kimi) { return Json{{"mode", kimi.mode}}; })},
    };
}

}  // namespace

Json runtime_config_fingerprint(const RuntimeConfig& runtime) {
    return Json{
        {"adapter", runtime.adapter},
        {"args", runtime.args},
        {"defaultModel", runtime.default_model},
        {"enabled", runtime.enabled},
        {"executable", runtime.executable},
        {"id", runtime.id},
        {"name", runtime.name},
        {"permissions", optional_part(runtime.permissions, permissions_fingerprint)},
    };
}

}  // namespace veltrane::runtime
