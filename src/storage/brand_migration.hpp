// Taking over the previous brand's data directory once: when our data
// directory does not exist yet and the previous one does, the previous tree
// is copied beside it into a hidden staging directory, verified byte for
// byte, its workspace database given a quick check, and published with one
// exclusive rename. The previous directory is only ever read.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace veltrane::storage {

// Runs on every start, before the data directory is created. `data_dir`
// must be named after `bundle_identifier`; the previous directory is its
// sibling named after `previous_bundle_identifier`.
[[nodiscard]] std::expected<void, std::string> migrate_previous_brand_data(const std::filesystem::path& data_dir,
                                                                           std::string_view bundle_identifier,
                                                                           std::string_view previous_bundle_identifier);

// Copy, verify, check the database, publish. The caller removes `staging` on failure.
[[nodiscard]] std::expected<void, std::string> stage_and_publish_migration(const std::filesystem::path& previous,
                                                                           const std::filesystem::path& staging,
                                                                           const std::filesystem::path& data_dir);

}  // namespace veltrane::storage
