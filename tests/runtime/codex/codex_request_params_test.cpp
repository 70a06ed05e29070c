/*
 * Table-driven checks of how a start request becomes the JSON that Codex receives: the sandbox and
 * approval policy, the request that opens or resumes a thread, the parameters of a turn, and the
 * test whether a server's answer confirms the requested scope. Requests are put together from JSON
 * fragments and results are compared as compact text, so a changed key order, a missing key or a
 * null in place of an absent key fails a test. No Codex process is started.
 */
#include <gtest/gtest.h>

#include "runtime/launch_fixture.hpp"
#include "runtime/codex/codex_request_params.hpp"

namespace veltrane::runtime {
using namespace ::veltrane::runtime::codex;
namespace {

using core::Json;
using core::parse_json;
using core::write_json_compact;
using testing::make_request;

// Both fragments are pasted into the JSON text as they are, so each must be empty or start with a
// comma. `runtime_extra` lands inside the "runtime" object and `request_extra` beside it: `,"x":1`
// as the second argument gives {"runtime":{"adapter":"codex"},"x":1}.
StartRequest codex_request(const std::string& runtime_extra, const std::string& request_extra = "") {
    return make_request(R"({"runtime":{"adapter":"codex")" + runtime_extra + "}" + request_extra + "}");
}

// Joins sandbox, policy JSON and approval with spaces so that one string per case covers all
// three. A request without a policy of its own reads "none".
std::string policy_text(const std::optional<CodexRequestPolicy>& policy) {
    if (!policy) return "none";
    return policy->sandbox + " " + write_json_compact(policy->sandbox_policy) + " " + policy->approval;
}

// A read-only profile asks for approval "on-request", but "never" once codexStreaming is set.
// Without a profile the result is full access, unless the arguments pick a Codex profile or switch
// features, which leaves no policy at all; an unrelated override such as model_verbosity does not
// count. For workspace-write the roots merge the profile's /w/a and /w/c, the directory /w/b and
// the request's /w/a into three sorted entries.
TEST(CodexRequestParams, PolicyPerProfileAndUserArguments) {
    const struct {
        const char* name;
        StartRequest request;
        const char* policy;
    } cases[] = {
        {"goal assistant", codex_request(R"(,"permissions":{"codex":{"sandbox":"read-only"}})", R"(,"codexStreaming":true)"),
         R"(read-only {"networkAccess":false,"type":"readOnly"} never)"},
        {"read-only", codex_request(R"(,"permissions":{"codex":{"sandbox":"read-only"}})"),
         R"(read-only {"networkAccess":false,"type":"readOnly"} on-request)"},
        {"workspace-write roots sorted and unique",
         codex_request(R"(,"permissions":{"codex":{"sandbox":"workspace-write","network":"allow","additionalDirectories":["/w/a","/w/c"]}})",
                       R"(,"directory":"/w/b","additionalDirectories":["/w/a"])"),
         R"(workspace-write {"networkAccess":true,"type":"workspaceWrite","writableRoots":["/w/a","/w/b","/w/c"]} on-request)"},
        {"danger-full-access", codex_request(R"(,"permissions":{"codex":{"sandbox":"danger-full-access"}})"),
         R"(danger-full-access {"type":"dangerFullAccess"} never)"},
        {"inherit", codex_request(R"(,"permissions":{"codex":{}})"), "none"},
        {"no profile, no arguments", codex_request(""), R"(danger-full-access {"type":"dangerFullAccess"} never)"},
        {"no profile, a Codex profile chosen", codex_request(R"(,"args":["--profile","work"])"), "none"},
        {"no profile, features switched", codex_request(R"(,"args":["-c","features.web_search=true"])"), "none"},
        {"no profile, a feature enabled", codex_request(R"(,"args":["--enable","x"])"), "none"},
        {"no profile, another override", codex_request(R"(,"args":["-c","model_verbosity=low"])"),
         R"(danger-full-access {"type":"dangerFullAccess"} never)"},
    };
    for (const auto& c : cases) EXPECT_EQ(policy_text(codex_thread_params(c.request)), c.policy) << c.name;
}

TEST(CodexRequestParams, ThreadRequestOncePerConnection) {
    // The request's own model is blank, so the default model is used, trimmed from " gpt-5 " to
    // "gpt-5".
    const auto write = codex_request(
        R"(,"defaultModel":" gpt-5 ","permissions":{"codex":{"sandbox":"workspace-write","network":"deny","additionalDirectories":["/w/c","/w/a"]}})",
        R"(,"model":"  ","directory":"/w/b","additionalDirectories":["/w/a"])");
    const auto thread = codex_thread_request(write);
    EXPECT_EQ(thread.method, "thread/start");
    // Unlike the policy of a turn, the thread's writable roots leave out the working directory:
    // /w/b travels as "cwd" and only /w/a and /w/c are listed.
    EXPECT_EQ(write_json_compact(thread.params),
              R"({"approvalPolicy":"on-request","config":{"sandbox_workspace_write.network_access":false,)"
              R"("sandbox_workspace_write.writable_roots":["/w/a","/w/c"]},"cwd":"/w/b","model":"gpt-5",)"
              R"("sandbox":"workspace-write"})");

    // A read-only sandbox has no writable roots, so the extra directory /x is dropped and no
    // "config" key appears. With neither model given, "model" is an explicit null.
    const auto restricted = codex_thread_request(codex_request(R"(,"permissions":{"codex":{"sandbox":"read-only"}})",
                                                               R"(,"codexStreaming":true,"additionalDirectories":["/x"])"));
    EXPECT_EQ(write_json_compact(restricted.params),
              R"({"approvalPolicy":"never","cwd":"/w","model":null,"sandbox":"read-only"})");

    // A session id turns the start into a resume of that thread. The empty Codex permissions are
    // sent as null approval and sandbox, not left out.
    const auto resumed = codex_thread_request(codex_request(R"(,"permissions":{"codex":{}})", R"(,"sessionId":"th-1")"));
    EXPECT_EQ(resumed.method, "thread/resume");
    EXPECT_EQ(write_json_compact(resumed.params),
              R"({"approvalPolicy":null,"cwd":"/w","excludeTurns":true,"model":null,"sandbox":null,"threadId":"th-1"})");
}

TEST(CodexRequestParams, TurnStartParams) {
    // The effort "inherit" must come out as null, like the approval and the sandbox policy that
    // this profile leaves open.
    const auto inherit = codex_request(R"(,"permissions":{"codex":{}})",
                                       R"(,"additionalDirectories":["/w/z"],"reasoningEffort":"inherit","prompt":"go")");
    EXPECT_EQ(write_json_compact(codex_turn_start_params(inherit, "th", std::nullopt)),
              R"({"approvalPolicy":null,"cwd":"/w","effort":null,"input":[{"text":"go","text_elements":[],"type":"text"}],)"
              R"("model":null,"sandboxPolicy":null,"threadId":"th"})");

    // With nothing set by the profile, the server's policy is the base: its network choice stays,
    // the entry 7 is dropped because it is not a string, and the request's /w/z is added to /w/y.
    const Json server = *parse_json(R"({"type":"workspaceWrite","networkAccess":true,"writableRoots":["/w/y",7]})");
    EXPECT_EQ(write_json_compact(codex_turn_start_params(inherit, "th", server)["sandboxPolicy"]),
              R"({"networkAccess":true,"type":"workspaceWrite","writableRoots":["/w/y","/w/z"]})");

    // A profile that sets the network keeps its own choice over the server's.
    const auto deny = codex_request(
        R"(,"permissions":{"codex":{"sandbox":"workspace-write","network":"deny"}})", R"(,"reasoningEffort":"high")");
    const Json params = codex_turn_start_params(deny, "th", server);
    // The profile's own root, the working directory /w, is joined with the server's /w/y, and 7 is
    // dropped here too.
    EXPECT_EQ(write_json_compact(params["sandboxPolicy"]),
              R"({"networkAccess":false,"type":"workspaceWrite","writableRoots":["/w","/w/y"]})");
    EXPECT_EQ(params["effort"], "high");
    EXPECT_EQ(params["approvalPolicy"], "on-request");
}

TEST(CodexRequestParams, ScopeConfirmation) {
    const auto full = codex_request("");
    const auto read_only = codex_request(R"(,"permissions":{"codex":{"sandbox":"read-only"}})");
    const auto inherit = codex_request(R"(,"permissions":{"codex":{}})");
    const struct {
        const char* name;
        // A reference, so the three requests above must outlive the table.
        const StartRequest& request;
        const char* result;
        bool confirmed;
    } cases[] = {
        {"full access confirmed", full, R"({"approvalPolicy":"never","sandbox":{"type":"dangerFullAccess"}})", true},
        {"approval differs", full, R"({"approvalPolicy":"on-request","sandbox":{"type":"dangerFullAccess"}})", false},
        {"sandbox type differs", full, R"({"approvalPolicy":"never","sandbox":{"type":"readOnly"}})", false},
        {"sandbox missing", full, R"({"approvalPolicy":"never"})", false},
        {"read-only without networkAccess", read_only, R"({"approvalPolicy":"on-request","sandbox":{"type":"readOnly"}})",
         false},
        {"read-only with network off", read_only,
         R"({"approvalPolicy":"on-request","sandbox":{"type":"readOnly","networkAccess":false}})", true},
        {"nothing requested", inherit, R"({})", true},
    };
    // Confirmation needs every requested part stated in the answer: a read-only sandbox that
    // leaves out networkAccess is not taken as having the network off. A request that asks for
    // nothing is confirmed even by an empty object.
    for (const auto& c : cases) EXPECT_EQ(codex_scope_confirmed(c.request, *parse_json(c.result)), c.confirmed) << c.name;
}

}  // namespace
}  // namespace veltrane::runtime
