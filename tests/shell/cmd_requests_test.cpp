// How veltrane-cmd reads a request line: arguments a command never reads are
// not built, yet a request that is not JSON, or whose payload breaks the
// reader's limits anywhere, is refused as a whole parse would refuse it.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/json.hpp"
#include "support/test_support.hpp"

namespace veltrane::shell {
namespace {

using core::Json;
using testing::TempDir;

TEST(CmdRequests, UnreadArgumentsCostNothingButAreStillChecked) {
    TempDir dir;
    const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    const std::string big_unread(4 << 20, 'x');
    const std::vector<std::string> requests = {
        R"({"id":1,"cmd":"storage_info","args":{"ignored":{"text":")" + big_unread + R"(","list":[1,{"a":null}]}}})",
        R"({"id":2,"cmd":"storage_info","args":{"ignored":)" + nested(126) + "}}",
        R"({"id":3,"cmd":"storage_info","args":{"ignored":)" + nested(127) + "}}",
        R"({"id":4,"cmd":"storage_info","args":{"ignored":1e400}})",
        R"({"id":5,"cmd":"storage_info","args":{"ignored":"\ud800"}})",
        R"({"id":6,"cmd":"search_workspace_entries","args":{"query":"","directories":7}})",
        R"({"id":7,"cmd":"search_workspace_entries","args":{"query":"","directories":null}})",
        // The arguments read are found after one far larger than the reader's first blocks.
        R"({"id":8,"cmd":"search_workspace_entries","args":{"padding":")" + std::string(12 << 20, 'p') +
            R"(","query":"","directories":7}})",
    };
    const auto result = testing::run_cmd(requests, {{"XDG_DATA_HOME", (dir.path() / "data").string()}});

    EXPECT_TRUE(result.answer(1).contains("ok")) << result.answer(1).dump();
    EXPECT_TRUE(result.answer(2).contains("ok")) << result.answer(2).dump();
    // A payload one level too deep is refused with its own reading error (placed in its
    // compact text), as the window's bridge refuses it.
    EXPECT_EQ(result.answer(3)["err"], Json("recursion limit exceeded at line 1 column 138"));
    EXPECT_EQ(result.answer(6)["err"],
              Json("invalid args `directories` for command `search_workspace_entries`: invalid type: integer `7`, "
                   "expected a sequence"));
    EXPECT_EQ(result.answer(8)["err"], result.answer(6)["err"]);
    EXPECT_EQ(result.answer(7)["err"],
              Json("invalid args `directories` for command `search_workspace_entries`: invalid type: null, "
                   "expected a sequence"));

    // Lines that are not JSON have no id to answer to.
    std::vector<std::string> malformed;
    for (const Json& line : result.lines) {
        if (line.contains("id") && line["id"].is_null()) malformed.push_back(line["err"].get<std::string>());
    }
    EXPECT_EQ(malformed, (std::vector<std::string>{
                             "invalid request: number out of range at line 1 column 52",
                             "invalid request: syntax error while parsing value - invalid string: surrogate "
                             "U+D800..U+DBFF must be followed by U+DC00..U+DFFF; last read: '\"\\ud800\"' at line 1 "
                             "column 55",
                         }));
}

}  // namespace
}  // namespace veltrane::shell
