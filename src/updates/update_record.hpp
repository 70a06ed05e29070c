// What the updater found in a release manifest and accepted for download.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "core/web/web_url.hpp"

namespace veltrane::updates {

struct UpdateRecord {
    std::string version;  // the manifest's version text
    std::optional<std::string> notes;
    core::WebUrl download_url;
    std::string signature;  // as the manifest gives it
    core::Json raw_manifest;
    // The package download's own settings.
    std::vector<std::pair<std::string, std::string>> headers;
    std::chrono::seconds timeout{30};

    // The download URL in its serialized form.
    std::string download_url_text() const { return download_url.serialize(); }
};

}  // namespace veltrane::updates
