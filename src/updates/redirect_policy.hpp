// The one redirect rule of every updater request (manifests, release
// manifests, packages): https on port 443 without credentials, to one of
// the four release hosts, and at most four redirects in a chain.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "core/web/web_url.hpp"
#include "updates/http_client.hpp"
#include "updates/updater_settings.hpp"

namespace veltrane::updates {

inline constexpr std::string_view kUnexpectedRedirect = "Update redirect reached an unexpected endpoint";

// Follows the redirect to `target` after `requested` URLs of the chain (the
// first counted), or fails with kUnexpectedRedirect.
[[nodiscard]] std::expected<void, std::string> update_redirect_policy(const ReleaseHosts& hosts,
                                                                     const core::WebUrl& target,
                                                                     std::size_t requested);

// The updater's client hook: `request` with update_redirect_policy as its redirect policy.
HttpRequest configure_update_client(const ReleaseHosts& hosts, HttpRequest request);

}  // namespace veltrane::updates
