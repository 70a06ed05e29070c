// Run requests for the launch-argument tables: the tables' own base request
// with a JSON merge patch applied.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/launch_arguments.hpp"
#include "runtime/start_request.hpp"

namespace veltrane::testing {
using namespace ::veltrane::runtime;

inline StartRequest make_request(const std::string& patch) {
    const core::Json tables = {{"taskId", "t"},
                               {"runId", "r"},
                               {"memberId", "m"},
                               {"runtime", {{"id", "rt"}, {"name", "RT"}, {"executable", "x"}}},
                               {"directory", "/w"}};
    return start_request(tables, patch);
}

// One row: a request patch and either the argument list or the refusal.
struct LaunchCase {
    std::string name;
    std::string patch;
    std::vector<std::string> arguments;
    std::string refusal;  // empty: the list is expected
};

// The list when `refusal` is empty, else exactly that refusal.
inline void expect_outcome(const ArgumentsOrRefusal& result, const std::vector<std::string>& arguments,
                           const std::string& refusal, const std::string& name) {
    if (refusal.empty()) {
        ASSERT_TRUE(result) << name << ": " << result.error();
        EXPECT_EQ(*result, arguments) << name;
    } else {
        ASSERT_FALSE(result) << name;
        EXPECT_EQ(result.error(), refusal) << name;
    }
}

template <class Build>
void expect_launch_rows(const std::vector<LaunchCase>& rows, Build build) {
    for (const auto& row : rows) expect_outcome(build(make_request(row.patch)), row.arguments, row.refusal, row.name);
}

inline std::string json_text(const std::string& text) { return core::write_json_compact(core::Json(text)); }

}  // namespace veltrane::testing
