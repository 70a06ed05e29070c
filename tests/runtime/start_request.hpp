// The one builder of run requests in tests: the request the page would send,
// as JSON merge patches over a base request for a generic agent, read through
// the real request reader. Each test (or an agent's fixture) states only the
// members that matter to it.
#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "core/json.hpp"
#include "runtime/run_request.hpp"

namespace veltrane::testing {

inline constexpr std::string_view kBaseStartRequest = R"({"taskId":"task-1","runId":"run-1","memberId":"member-1",
    "runtime":{"id":"agent","name":"Agent","executable":"agent","adapter":"generic","enabled":true,"args":[]},
    "model":"","directory":"/","prompt":"hello"})";

// The base with `patch` applied, then `then_patch` (JSON text: a test's own
// patch over an agent fixture's), so a null in either removes that member.
inline runtime::StartRequest start_request(const core::Json& patch = core::Json::object(),
                                           std::string_view then_patch = "{}") {
    core::Json request = *core::parse_json(kBaseStartRequest);
    request.merge_patch(patch);
    auto then = core::parse_json(then_patch);
    EXPECT_TRUE(then) << then_patch;
    if (then) request.merge_patch(*then);
    auto read = runtime::read_start_request(request);
    EXPECT_TRUE(read) << (read ? "" : read.error()) << " in " << core::write_json_compact(request);
    return read ? *read : runtime::StartRequest{};
}

}  // namespace veltrane::testing
