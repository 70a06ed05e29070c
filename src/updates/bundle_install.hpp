// The Linux bundle and its replacement. A bundle is a folder holding
// `bin/` (the executables) and `bundle.json` (`identifier`, `version`);
// an update package is a .tar.gz of one such folder. The package is
// unpacked into a private staging folder beside the bundle, checked, made
// durable, and swapped in with one atomic exchange, so that an install cut
// short at any moment leaves the old bundle or the new one, never a mix.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace veltrane::updates {

inline constexpr std::string_view kBundleIdentifier = "dev.veltrane.app";

// The bundle `executable` runs from: its folder is named `bin` and the
// folder above holds a regular `bundle.json` naming kBundleIdentifier.
[[nodiscard]] std::expected<std::filesystem::path, std::string> installed_bundle_dir(
    const std::filesystem::path& executable);

// What an unpacked package may hold at most.
struct ExtractLimits {
    std::uint64_t bytes = std::uint64_t{4} << 30;
    std::uint64_t entries = 100000;
};

// Replaces `bundle` with the bundle folder in `package` (a .tar.gz), which
// must name `version` in its bundle.json. The message says what failed;
// on any failure the old bundle is whole and no staging folder remains.
[[nodiscard]] std::expected<void, std::string> install_bundle_package(const std::filesystem::path& bundle,
                                                                    std::string_view package,
                                                                    std::string_view version,
                                                                    const ExtractLimits& limits = {});

// The same for a package in the open file `package`, read from its start by
// offset (its position is left alone).
[[nodiscard]] std::expected<void, std::string> install_bundle_file(const std::filesystem::path& bundle, int package,
                                                                 std::string_view version,
                                                                 const ExtractLimits& limits = {});

}  // namespace veltrane::updates
