// Handing an artifact of a run directory to the desktop: opened in the
// default application of its type, or shown in the file manager. Runs as
// one job on the blocking pool.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_opener.hpp"

namespace veltrane::media {

inline constexpr std::string_view kViewInFileManager = "View this file type in the file manager.";

// The MIME type that the default application is looked up by, for an
// extension of the open allow-list (compared after full Unicode
// lower-casing); nothing for any other extension.
std::optional<std::string_view> open_allow_listed_type(std::string_view extension);

// Opens (or, with `reveal`, shows) the artifact `path` of the run directory
// `directory`; the messages of the path rules, then of the allow-list and
// of the opener.
[[nodiscard]] std::expected<void, std::string> open_artifact_blocking(platform::FileOpener& opener,
                                                                      std::string_view directory,
                                                                      std::string_view path, bool reveal);

}  // namespace veltrane::media
