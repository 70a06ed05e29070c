// The record that keeps a Kimi session's whole-session approval across
// restarts: permissions/<taskId>/<memberId>/<sessionId>.json under the data
// directory, holding the runtime and directories that the approval was given
// under. A later run that resumes the same session for the same member, with
// exactly the same runtime and directories, starts approved.
//
// The record is replaced atomically (a crash leaves the old record or the
// new one), and one that cannot be read or parsed counts as "not approved":
// the user is asked again instead of every later resume failing.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "core/json.hpp"
#include "runtime/run_request.hpp"

namespace veltrane::runtime::kimi {

// The record's path for the session; "Kimi session missing" without a
// session, the identifier error for a session, task or member id that is
// not a plain identifier.
[[nodiscard]] std::expected<std::filesystem::path, std::string> kimi_approval_record_path(
    const std::filesystem::path& data_dir, const StartRequest& turn, const std::optional<std::string>& session_id);

// {additionalDirectories, args, directory, executable, runtimeId} of the turn.
core::Json kimi_approval_record_value(const StartRequest& turn);

// Creates the record's directories (0700) and replaces the record (0600).
[[nodiscard]] std::expected<void, std::string> kimi_write_approval_record(const std::filesystem::path& data_dir,
                                                                          const StartRequest& turn,
                                                                          const std::optional<std::string>& session_id);

// True when the stored record equals the turn's value as JSON. A missing,
// unreadable or unparsable record is false; only a path error is returned.
[[nodiscard]] std::expected<bool, std::string> kimi_session_approved_by_record(
    const std::filesystem::path& data_dir, const StartRequest& turn, const std::optional<std::string>& session_id);

}  // namespace veltrane::runtime::kimi
