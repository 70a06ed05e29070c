// The desktop's decoration layout decides which window buttons stand over
// the page's title bar, and at which side.
#include <gtest/gtest.h>

#include <string>

#include "desktop/decoration_layout.hpp"

namespace veltrane::desktop {
namespace {

using enum TitleButton;

TEST(DecorationLayout, PlacesEachWindowButtonWhereTheLayoutNamesIt) {
    struct Case {
        std::string layout;
        DecorationLayout placed;
    };
    const Case cases[] = {
        {"menu:minimize,maximize,close", {{}, {minimize, maximize, close}}},
        {"close,minimize,maximize:", {{close, minimize, maximize}, {}}},
        {"close:minimize,maximize", {{close}, {minimize, maximize}}},
        {"appmenu:close", {{}, {close}}},
        {"icon,menu:spacer,close", {{}, {close}}},
        {"close, minimize :", {{close, minimize}, {}}},
        {"minimize,close", {{minimize, close}, {}}},  // no colon: all at the left
        {"close:close,maximize", {{close}, {maximize}}},
        {"", {}},
        {":", {}},
        {"Close:Minimize", {}},
    };
    for (const auto& [layout, placed] : cases) {
        EXPECT_EQ(parse_decoration_layout(layout), placed) << layout;
    }
}

}  // namespace
}  // namespace veltrane::desktop
