#include "runtime/run_request.hpp"

#include "core/record.hpp"

namespace veltrane::runtime {
namespace {

using core::field;
using core::FieldSpec;
using core::Json;
using core::Presence;
using core::read_bool;
using core::read_string;
using core::read_string_list;
using core::UnknownKeys;

template <class Record, std::size_t N>
[[nodiscard]] std::expected<Record, std::string> finish(const Json& value, std::string_view name,
                                                        const FieldSpec (&fields)[N], UnknownKeys unknown,
                                                        Record& record) {
    if (auto read = core::read_record(value, name, fields, unknown); !read) return std::unexpected(read.error());
    return std::move(record);
}

[[nodiscard]] std::expected<CodexPermissions, std::string> read_codex_permissions(const Json& value) {
    CodexPermissions record;
    const FieldSpec fields[] = {
        field("sandbox", Presence::defaulted, record.sandbox, read_string),
        field("network", Presence::defaulted, record.network, read_string),
        field("additionalDirectories", Presence::defaulted, record.additional_directories, read_string_list),
    };
    return finish(value, "CodexPermissions", fields, UnknownKeys::refuse, record);
}

[[nodiscard]] std::expected<ClaudePermissions, std::string> read_claude_permissions(const Json& value) {
    ClaudePermissions record;
    const FieldSpec fields[] = {
        field("mode", Presence::defaulted, record.mode, read_string),
        field("additionalDirectories", Presence::defaulted, record.additional_directories, read_string_list),
        field("allowedTools", Presence::defaulted, record.allowed_tools, read_string_list),
        field("disallowedTools", Presence::defaulted, record.disallowed_tools, read_string_list),
    };
    return finish(value, "ClaudePermissions", fields, UnknownKeys::refuse, record);
}

[[nodiscard]] std::expected<GenericPermissions, std::string> read_generic_permissions(const Json& value) {
    GenericPermissions record;
    const FieldSpec fields[] = {field("args", Presence::defaulted, record.args, read_string_list)};
    return finish(value, "GenericPermissions", fields, UnknownKeys::refuse, record);
}

[[nodiscard]] std::expected<KimiPermissions, std::string> read_kimi_permissions(const Json& value) {
    KimiPermissions record;
    const FieldSpec fields[] = {field("mode", Presence::required, record.mode, read_string)};
    return finish(value, "KimiPermissions", fields, UnknownKeys::refuse, record);
}

}  // namespace

std::expected<RuntimePermissions, std::string> read_runtime_permissions(const Json& value) {
    RuntimePermissions record;
    // Plain optional: the array form must still hold all four elements.
    const FieldSpec fields[] = {
        field("codex", Presence::optional, record.codex, read_codex_permissions),
        field("claude", Presence::optional, record.claude, read_claude_permissions),
        field("generic", Presence::optional, record.generic, read_generic_permissions),
        field("kimi", Presence::optional, record.kimi, read_kimi_permissions),
    };
    return finish(value, "RuntimePermissions", fields, UnknownKeys::refuse, record);
}

std::expected<RuntimeConfig, std::string> read_runtime_config(const Json& value) {
    RuntimeConfig record;
    const FieldSpec fields[] = {
        field("id", Presence::required, record.id, read_string),
        field("name", Presence::required, record.name, read_string),
        field("executable", Presence::required, record.executable, read_string),
        field("adapter", Presence::required, record.adapter, read_string),
        field("enabled", Presence::required, record.enabled, read_bool),
        field("args", Presence::required, record.args, read_string_list),
        field("defaultModel", Presence::defaulted, record.default_model, read_string),
        field("permissions", Presence::optional_defaulted, record.permissions, read_runtime_permissions),
    };
    return finish(value, "RuntimeConfig", fields, UnknownKeys::ignore, record);
}

std::expected<StartRequest, std::string> read_start_request(const Json& value) {
    StartRequest record;
    const FieldSpec fields[] = {
        field("taskId", Presence::required, record.task_id, read_string),
        field("runId", Presence::required, record.run_id, read_string),
        field("memberId", Presence::required, record.member_id, read_string),
        field("runtime", Presence::required, record.runtime, read_runtime_config),
        field("model", Presence::required, record.model, read_string),
        field("reasoningEffort", Presence::optional_defaulted, record.reasoning_effort, read_string),
        field("sessionId", Presence::optional_defaulted, record.session_id, read_string),
        field("codexStreaming", Presence::defaulted, record.codex_streaming, read_bool),
        field("directory", Presence::required, record.directory, read_string),
        field("additionalDirectories", Presence::defaulted, record.additional_directories, read_string_list),
        field("prompt", Presence::required, record.prompt, read_string),
    };
    return finish(value, "StartRequest", fields, UnknownKeys::ignore, record);
}

}  // namespace veltrane::runtime
