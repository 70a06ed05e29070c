/*
 * Reads the run request records from JSON through tables of fields, each entry tying a key to its
 * presence rule, the member it fills and the reader of its value. The readers nest: a start
 * request reads its runtime, the runtime reads its permissions, and each permission profile is
 * read by its adapter's own reader. A record is filled in place and handed out only when its whole
 * read succeeded.
 */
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

// The common end of the readers with a fixed field table. The entries of `fields` write into
// `record`, so both must belong together, and the record is moved out only after read_record has
// filled it.
template <class Record, std::size_t N>
[[nodiscard]] std::expected<Record, std::string> finish(const Json& value, std::string_view name,
                                                        const FieldSpec (&fields)[N], UnknownKeys unknown,
                                                        Record& record) {
    if (auto read = core::read_record(value, name, fields, unknown); !read) return std::unexpected(read.error());
    // `record` is an lvalue reference here, so a plain return would copy it.
    return std::move(record);
}

}  // namespace

std::expected<RuntimePermissions, std::string> read_runtime_permissions(const Json& value) {
    RuntimePermissions record;
    // Each profile is read by its adapter's record. Plain optional: the
    // array form must still hold one element per profile.
    std::vector<FieldSpec> fields;
    for (const PermissionProfileReader& reader : permission_profile_readers()) {
        // `reader` refers to an element of the adapters' span, not to a copy made for this pass of
        // the loop, so the captured reference still holds when read_record runs after the loop.
        const auto read = [&record, &reader](const Json& part) -> std::expected<void, std::string> {
            auto profile = reader.read(part);
            if (!profile) return std::unexpected(std::move(profile.error()));
            // The std::any holds the adapter's own profile type. RuntimePermissions::find looks it
            // up by that type's kName, so the name used as key here must be equal to it or the
            // profile is not found.
            record.profiles.insert_or_assign(std::string(reader.name), std::move(*profile));
            return {};
        };
        fields.push_back({reader.name, Presence::optional, read});
    }
    // Calls read_record directly because `finish` takes an array whose size is known at compile
    // time, while this list is as long as the adapters' table.
    if (auto read = core::read_record(value, "RuntimePermissions", fields, UnknownKeys::refuse); !read) {
        return std::unexpected(read.error());
    }
    return record;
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
    // The order of the entries is also the order of the array form, where the runtime is the
    // fourth value; moving or inserting an entry changes what an array means.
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
