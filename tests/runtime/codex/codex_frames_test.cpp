// What a Codex connection does with the app server's bytes: malformed
// frames, the 4 MiB line limit and a last line without its line feed.
#include <gtest/gtest.h>

#include "runtime/codex/codex_peer_fixture.hpp"

namespace veltrane::testing {
using namespace ::veltrane::runtime;
namespace {

using core::Json;
using ::veltrane::testing::TempDir;

constexpr std::size_t kFrameLimit = 4 * 1024 * 1024;
const std::string kCompleted =
    R"({"method":"turn/completed","params":{"threadId":"thr-1","turn":{"id":"turn-1","status":"completed"}}})";

// A running turn that, once its id is known, gets `actions`.
Json turn_then(const Json& actions) {
    Json script = *core::parse_json(R"({"on":{"turn/start":[{"id":"$id","result":{"turn":{"id":"$turn"}}}]}})");
    for (const auto& action : actions) script["on"]["turn/start"].push_back(action);
    return script;
}

struct FrameCase {
    std::string name;
    Json actions;
    std::string outcome;
    bool failed_after;  // the connection is failed once the stream is over
};

TEST(CodexFrames, MalformedFramesAndTheLineLimit) {
    const std::string invalid = "Codex emitted invalid app-server JSON; update Codex to a compatible app-server version";
    const std::vector<FrameCase> cases = {
        {"blank line", Json::array({Json{{"raw", "\n"}}}), invalid, true},
        {"not JSON", Json::array({Json{{"raw", "{\"method\":\n"}}}), invalid, true},
        {"two values on a line", Json::array({Json{{"raw", "{} {}\n"}}}), invalid, true},
        {"line of exactly 4 MiB", Json::array({Json{{"bigLine", kFrameLimit}}, Json{{"raw", kCompleted + "\n"}}}),
         "completed", false},
        {"line one byte over 4 MiB", Json::array({Json{{"bigLine", kFrameLimit + 1}}, Json{{"raw", kCompleted + "\n"}}}),
         "Codex app-server frame exceeds the 4 MiB limit", true},
        {"last line without a line feed", Json::array({Json{{"raw", kCompleted}}, Json{{"exit", 0}}}), "completed", true},
        {"white space around a message", Json::array({Json{{"raw", " \t" + kCompleted + " \r\n"}}}), "completed", false},
    };
    for (const auto& c : cases) {
        TempDir work;
        CodexPeer peer(codex_request(work.path()), turn_then(c.actions));
        EXPECT_EQ(describe(peer.wait_outcome()), c.outcome) << c.name;
        if (c.failed_after) {
            EXPECT_TRUE(eventually([&] { return peer.connection().is_failed(); })) << c.name;
        } else {
            EXPECT_FALSE(peer.connection().is_failed()) << c.name;
        }
    }
}

TEST(CodexFrames, EndOfStreamBetweenTurnsOnlyFailsTheConnection) {
    TempDir work;
    CodexPeer peer(codex_request(work.path()), turn_then(Json::array({Json{{"raw", kCompleted + "\n"}}})));
    ASSERT_EQ(describe(peer.wait_outcome()), "completed");
    peer.stop();
    EXPECT_TRUE(peer.connection().is_failed());
    EXPECT_EQ(describe(peer.connection().poll_outcome()), "completed");  // the finished turn keeps its outcome
}

}  // namespace
}  // namespace veltrane::testing
