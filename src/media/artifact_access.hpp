// The rules every artifact command shares: only the main window may touch
// local files, an artifact must resolve to a regular file inside its run
// directory, and a PDF starts with its signature.
//
// Agents write the run directory while the page reads it, so a component
// checked by path may be swapped for a link before it is opened. The file is
// therefore opened by its canonical remainder beneath a descriptor of the
// canonical run directory, following no link at all, and its type is taken
// from that descriptor: a swap answers "does not exist" or "not a regular
// file", never the bytes of a file outside.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/unique_fd.hpp"

namespace veltrane::media {

inline constexpr std::string_view kArtifactWindowRefusal = "This window cannot access local artifacts.";
inline constexpr std::string_view kCouldNotReadFile = "Could not read this file.";
inline constexpr std::string_view kCouldNotReadInfo = "Could not read file information.";

// Succeeds for the window labelled exactly "main".
[[nodiscard]] std::expected<void, std::string> ensure_main_window(std::string_view window_label);

struct ResolvedArtifact {
    std::filesystem::path directory;  // the canonical run directory
    std::filesystem::path file;       // the canonical file, inside `directory`
};

// `path` (absolute, or relative to `directory`) as a canonical regular file
// inside the canonical `directory`, or one of the six refusals.
[[nodiscard]] std::expected<ResolvedArtifact, std::string> resolve_artifact_path(std::string_view directory,
                                                                                 std::string_view path);

// An open regular file and its status, taken from the descriptor itself.
struct OpenArtifact {
    core::UniqueFd fd;
    std::uint64_t size = 0;
};

// Opens a resolved artifact read-only without following any link beneath
// the run directory and without blocking (a pipe swapped in answers at
// once); the descriptor is close-on-exec.
[[nodiscard]] std::expected<OpenArtifact, std::string> open_resolved_artifact(const ResolvedArtifact& artifact);

// Reads the first five bytes of `fd` (positioned at its start): "%PDF-" or
// the PDF refusal.
[[nodiscard]] std::expected<void, std::string> check_pdf_signature(int fd);

}  // namespace veltrane::media
