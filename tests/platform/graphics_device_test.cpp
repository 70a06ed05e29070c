// Whether OpenGL has a graphics device: read from the device nodes and Mesa's
// switch to software, over a fake /dev.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/graphics_device.hpp"
#include "support/test_support.hpp"

namespace veltrane::platform {
namespace {

namespace fs = std::filesystem;

// Runs one table of device folders and software switches through has_graphics_device. A
// dri/renderD128 node, or the nvidiactl and nvidia0 pair, gives true, while dri/card0 alone gives
// false. A switch of 1 or true turns the answer to false in spite of a render node, and 0 leaves
// it to the nodes.
TEST(GraphicsDevice, ReadFromDeviceNodesAndMesasSwitch) {
    struct Case {
        const char* name;
        std::vector<std::string> nodes;  // under the fake /dev
        const char* always_software;
        bool expected;
    };
    const Case cases[] = {
        {"a render node", {"dri/card0", "dri/renderD128"}, nullptr, true},
        {"only a display node", {"dri/card0"}, nullptr, false},
        {"no dri folder", {"null"}, nullptr, false},
        {"the vendor driver's node", {"nvidiactl", "nvidia0"}, nullptr, true},
        {"a render node but software asked for", {"dri/renderD128"}, "1", false},
        {"software asked for as true", {"dri/renderD128"}, "true", false},
        {"software switched off", {"dri/renderD128"}, "0", true},
        {"software switched off, no device", {}, "false", false},
    };
    for (const auto& each : cases) {
        // A fresh folder per row, so that a node left by one row cannot answer for the next.
        testing::TempDir devices;
        for (const auto& node : each.nodes) {
            // Opening an ofstream creates the file but not its folders, so dri has to exist before
            // dri/card0.
            fs::create_directories((devices.path() / node).parent_path());
            std::ofstream(devices.path() / node).put('\0');
        }
        EXPECT_EQ(has_graphics_device(devices.path(), each.always_software), each.expected) << each.name;
    }
}

}  // namespace
}  // namespace veltrane::platform
