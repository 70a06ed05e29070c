// The records of a run request: what `start_run` receives, the runtime
// descriptor the page keeps in its settings, and its permission profile.
//
// The reader checks only the JSON shape and keeps every text as received;
// identifiers, paths, sizes and values are judged later by admission, the
// launch and the launch arguments. Undeclared keys are ignored in
// StartRequest and RuntimeConfig and refused in the permission records.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"

namespace veltrane::runtime {

struct CodexPermissions {
    std::string sandbox = "inherit";
    std::string network = "inherit";
    std::vector<std::string> additional_directories;
};

struct ClaudePermissions {
    std::string mode = "inherit";
    std::vector<std::string> additional_directories;
    std::vector<std::string> allowed_tools;
    std::vector<std::string> disallowed_tools;
};

struct GenericPermissions {
    std::vector<std::string> args;
};

struct KimiPermissions {
    std::string mode;  // required: unlike the other profiles it has no default
};

struct RuntimePermissions {
    std::optional<CodexPermissions> codex;
    std::optional<ClaudePermissions> claude;
    std::optional<GenericPermissions> generic;
    std::optional<KimiPermissions> kimi;
};

struct RuntimeConfig {
    std::string id;
    std::string name;
    std::string executable;
    std::string adapter;
    bool enabled = false;
    std::vector<std::string> args;
    std::string default_model;
    std::optional<RuntimePermissions> permissions;
};

struct StartRequest {
    std::string task_id;
    std::string run_id;
    std::string member_id;
    RuntimeConfig runtime;
    std::string model;
    std::optional<std::string> reasoning_effort;
    std::optional<std::string> session_id;
    bool codex_streaming = false;  // a restricted goal-assistant run
    std::string directory;
    std::vector<std::string> additional_directories;
    std::string prompt;
};

// Each reads an object, or an array of the values in declared order, with
// the record reader's messages (no path: a nested failure reads the same).
[[nodiscard]] std::expected<StartRequest, std::string> read_start_request(const core::Json& value);
[[nodiscard]] std::expected<RuntimeConfig, std::string> read_runtime_config(const core::Json& value);
[[nodiscard]] std::expected<RuntimePermissions, std::string> read_runtime_permissions(const core::Json& value);

}  // namespace veltrane::runtime
