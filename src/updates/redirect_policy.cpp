/*
 * Answers for each redirect whether an update request may go there, and attaches that answer to a
 * request as its policy.
 */
#include "updates/redirect_policy.hpp"

namespace veltrane::updates {

std::expected<void, std::string> update_redirect_policy(const ReleaseHosts& hosts, const core::WebUrl& target,
                                                        std::size_t requested) {
    const bool known_host = target.host == hosts.release || target.host == hosts.web ||
                            target.host == hosts.asset_storage[0] || target.host == hosts.asset_storage[1];
    // The parser leaves the port out when it is the scheme's default.
    const bool port_443 = !target.port || *target.port == 443;
    // The first redirect is asked about with `requested` at 1, the fourth with 4; a fifth arrives
    // with 5 and is refused.
    if (target.scheme == "https" && target.username.empty() && target.password.empty() && port_443 && known_host &&
        requested < 5) {
        return {};
    }
    return std::unexpected(std::string(kUnexpectedRedirect));
}

HttpRequest configure_update_client(const ReleaseHosts& hosts, HttpRequest request) {
    // The hosts are captured by copy, so the request may outlive the caller's ReleaseHosts.
    request.redirects = [hosts](const core::WebUrl& target, std::size_t requested) {
        return update_redirect_policy(hosts, target, requested);
    };
    return request;
}

}  // namespace veltrane::updates
