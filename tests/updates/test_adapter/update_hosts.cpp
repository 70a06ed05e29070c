// Linked into veltrane-cmd-testing only (never into the application): with
// VELTRANE_TEST_UPDATE_PORT set, the updater talks to the reserved .test
// hosts, trusts the test authority in VELTRANE_TEST_UPDATE_CA, and reaches
// each host on the loopback server at that port while the URLs keep port
// 443. VELTRANE_TEST_UPDATE_PUBKEY replaces the public key.
#include <cstdlib>
#include <string>

#include "updates/updater_settings.hpp"

namespace veltrane::testing {
namespace {

struct UpdateHostsRegistration {
    UpdateHostsRegistration() {
        updates::set_updater_settings_override([](updates::UpdaterSettings& settings) {
            if (const char* key = std::getenv("VELTRANE_TEST_UPDATE_PUBKEY")) settings.pubkey = key;
            const char* port = std::getenv("VELTRANE_TEST_UPDATE_PORT");
            if (port == nullptr) return;
            settings.hosts = {"release.veltrane.test",
                              "api.veltrane.test",
                              "web.veltrane.test",
                              {"objects.veltrane.test", "assets.veltrane.test"},
                              "veltrane-dev/veltrane"};
            if (const char* ca = std::getenv("VELTRANE_TEST_UPDATE_CA")) settings.network.extra_ca_file = ca;
            settings.network.connect_to.clear();
            for (const std::string& host : {settings.hosts.release, settings.hosts.api, settings.hosts.web,
                                            settings.hosts.asset_storage[0], settings.hosts.asset_storage[1]}) {
                settings.network.connect_to.push_back(host + ":443:127.0.0.1:" + port);
            }
        });
    }
};

const UpdateHostsRegistration registration;

}  // namespace
}  // namespace veltrane::testing
