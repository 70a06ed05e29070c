// Semantic versions (SemVer 2.0): parsed strictly, printed back in the same
// form, compared in the order the update check ranks releases by.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane::updates {

struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre;    // dot-separated identifiers after "-"
    std::vector<std::string> build;  // dot-separated identifiers after "+"

    // "1.4.0", "1.4.0-beta.2", "1.4.0+7": what parse_semver read, printed back.
    std::string print() const;

    // Equal in all five parts: major, minor, patch, pre-release and build metadata.
    bool operator==(const SemVer&) const = default;
};

// Nothing unless `text` is exactly one semantic version: three numbers
// without leading zeros, optional pre-release and build identifiers of
// ASCII letters, digits and hyphens, numeric pre-release identifiers
// without leading zeros. No leading "v", no blanks.
std::optional<SemVer> parse_semver(std::string_view text);

// Major, minor and patch numerically; then a version without pre-release
// above the same one with it, pre-release identifiers compared as semantic
// versioning orders them; last the build metadata, an empty one lowest.
std::strong_ordering compare_semver(const SemVer& a, const SemVer& b);

}  // namespace veltrane::updates
