/*
 * Pins down how read_start_request turns a JSON value into either a filled request or an exact
 * error text. Tests start from one small valid object, alter it through two pointer-based helpers
 * or by direct assignment, or supply a whole document of their own, then hand it to the reader.
 * Refused inputs sit in a table and are compared by full message, which fixes both the wording and
 * which problem is reported first. Accepted inputs are checked field by field, with permission
 * profiles looked up by C++ type through find. The tests share no state, because every helper call
 * parses a fresh document.
 */
#include <gtest/gtest.h>

#include <functional>

#include "runtime/run_request.hpp"
#include "runtime/claude/claude_permission_profile.hpp"
#include "runtime/codex/codex_permission_profile.hpp"
#include "runtime/generic/generic_permission_profile.hpp"
#include "runtime/kimi/kimi_permission_profile.hpp"

namespace veltrane::runtime {
namespace {

using core::Json;
using core::parse_json;

// Holds the required fields and none of the optional or defaulted ones, so other tests can add or
// remove one thing and know that it alone caused the outcome. Adding a key here would weaken the
// test of absent fields.
Json base_request() {
    return *parse_json(R"({"taskId":"t1","runId":"r1","memberId":"m1",
        "runtime":{"id":"codex","name":"Codex","executable":"codex","adapter":"codex","enabled":true,"args":[]},
        "model":"","directory":"/work","prompt":"hi"})");
}

// The value is JSON text, not a plain string: "7" yields an integer and "null" a JSON null, while
// a string needs its own quotes inside the text.
Json with(std::string_view pointer, const char* value_text) {
    Json request = base_request();
    // Indexing with a pointer creates the final key when it is absent, which is how
    // /runtime/permissions gets added to a base request that lacks it.
    request[Json::json_pointer(std::string(pointer))] = *parse_json(value_text);
    return request;
}

// The pointer needs at least one segment, since the last one is split off as the key to erase.
Json without(std::string_view pointer) {
    Json request = base_request();
    const Json::json_pointer at{std::string(pointer)};
    // For "/model" the parent pointer is the document root and the key is "model"; for
    // "/runtime/args" the parent is the runtime object. Erasing a key that is not there changes
    // nothing, so a misspelt last segment would leave the request valid and the case would fail as
    // unexpectedly accepted.
    request[at.parent_pointer()].erase(at.back());
    return request;
}

TEST(StartRequestReader, RefusalsCarryTheReadersMessages) {
    struct Case {
        const char* name;
        Json input;
        const char* error;
    };
    // In array form the reported length is the position where reading stopped, not always the
    // element count. The array lacking a directory has 5 elements, yet the message says 8:
    // positions 5 to 7 (reasoningEffort, sessionId, codexStreaming) may be left off, and position
    // 8, the directory, is the first one that may not. The permissions array is stricter, as three
    // nulls are refused although an empty permissions object is accepted.
    const Case cases[] = {
        {"empty object", Json::object(), "missing field `taskId`"},
        {"missing model", without("/model"), "missing field `model`"},
        {"missing runtime args", without("/runtime/args"), "missing field `args`"},
        {"nested record read where its key is met",
         [] {
             // Two fields are missing here, enabled inside the runtime and prompt at the top
             // level. Expecting the enabled message shows that the nested record fails while it is
             // being read, before the outer record checks for its own absent keys.
             Json r = without("/runtime/enabled");
             r.erase("prompt");
             return r;
         }(),
         "missing field `enabled`"},
        {"task id not text", with("/taskId", "7"), "invalid type: integer `7`, expected a string"},
        {"codexStreaming null", with("/codexStreaming", "null"), "invalid type: null, expected a boolean"},
        {"additionalDirectories null", with("/additionalDirectories", "null"),
         "invalid type: null, expected a sequence"},
        {"defaultModel null", with("/runtime/defaultModel", "null"), "invalid type: null, expected a string"},
        {"list holding a number", with("/runtime/args", R"(["a",1])"), "invalid type: integer `1`, expected a string"},
        {"request not a record", Json("x"), "invalid type: string \"x\", expected struct StartRequest"},
        {"runtime not a record", with("/runtime", "5"), "invalid type: integer `5`, expected struct RuntimeConfig"},
        {"permissions not a record", with("/runtime/permissions", "true"),
         "invalid type: boolean `true`, expected struct RuntimePermissions"},
        {"codex not a record", with("/runtime/permissions", R"({"codex":"x"})"),
         "invalid type: string \"x\", expected struct CodexPermissions"},
        {"claude not a record", with("/runtime/permissions", R"({"claude":1})"),
         "invalid type: integer `1`, expected struct ClaudePermissions"},
        {"generic not a record", with("/runtime/permissions", R"({"generic":false})"),
         "invalid type: boolean `false`, expected struct GenericPermissions"},
        {"kimi not a record", with("/runtime/permissions", R"({"kimi":"auto"})"),
         "invalid type: string \"auto\", expected struct KimiPermissions"},
        {"kimi without mode", with("/runtime/permissions", R"({"kimi":{}})"), "missing field `mode`"},
        {"network is text", with("/runtime/permissions", R"({"codex":{"network":true}})"),
         "invalid type: boolean `true`, expected a string"},
        {"unknown key in claude", with("/runtime/permissions", R"({"claude":{"mode":"plan","tools":[]}})"),
         "unknown field `tools`, expected one of `mode`, `additionalDirectories`, `allowedTools`, `disallowedTools`"},
        {"unknown key in codex", with("/runtime/permissions", R"({"codex":{"writable":[]}})"),
         "unknown field `writable`, expected one of `sandbox`, `network`, `additionalDirectories`"},
        {"unknown key in kimi", with("/runtime/permissions", R"({"kimi":{"mode":"auto","x":1}})"),
         "unknown field `x`, expected `mode`"},
        {"unknown key in generic", with("/runtime/permissions", R"({"generic":{"argv":[]}})"),
         "unknown field `argv`, expected `args`"},
        {"first unknown key in byte order", with("/runtime/permissions", R"({"zeta":1,"alpha":2})"),
         "unknown field `alpha`, expected one of `codex`, `claude`, `generic`, `kimi`"},
        {"array lacking directory", *parse_json(R"(["t","r","m",["i","n","e","a",true,[]],""])"),
         "invalid length 8, expected struct StartRequest with 11 elements"},
        {"array too long", *parse_json(R"(["t","r","m",["i","n","e","a",true,[]],"",null,null,false,"/d",[],"p",1])"),
         "invalid length 12, expected fewer elements in array"},
        {"runtime array too short", with("/runtime", R"(["i","n","e"])"),
         "invalid length 3, expected struct RuntimeConfig with 8 elements"},
        {"runtime array enabled not boolean", with("/runtime", R"(["i","n","e","a","true",[]])"),
         "invalid type: string \"true\", expected a boolean"},
        {"permissions array needs all four", with("/runtime/permissions", "[null,null,null]"),
         "invalid length 3, expected struct RuntimePermissions with 4 elements"},
        {"kimi array empty", with("/runtime/permissions", R"({"kimi":[]})"),
         "invalid length 0, expected struct KimiPermissions with 1 element"},
    };
    for (const auto& c : cases) {
        auto request = read_start_request(c.input);
        // This must stop the test rather than continue, because an accepted request has no error
        // to read on the next line. Cases after it are then not run, and the name tells which row
        // failed.
        ASSERT_FALSE(request) << c.name;
        EXPECT_EQ(request.error(), c.error) << c.name;
    }
}

TEST(StartRequestReader, AbsentFieldsTakeTheirDefaults) {
    auto request = read_start_request(base_request());
    ASSERT_TRUE(request) << request.error();
    EXPECT_EQ(request->task_id, "t1");
    EXPECT_EQ(request->runtime.adapter, "codex");
    EXPECT_TRUE(request->runtime.enabled);
    // An optional field left out stays unset, whereas default_model below becomes an empty string.
    EXPECT_FALSE(request->reasoning_effort);
    EXPECT_FALSE(request->session_id);
    EXPECT_FALSE(request->codex_streaming);
    EXPECT_TRUE(request->additional_directories.empty());
    EXPECT_EQ(request->runtime.default_model, "");
    EXPECT_FALSE(request->runtime.permissions);
}

TEST(StartRequestReader, NullMeansNoneForOptionalFields) {
    Json input = base_request();
    // Assigning nullptr keeps the key with a JSON null value, which is a different input from a
    // missing key. Null is accepted for these three fields but refused for codexStreaming,
    // additionalDirectories and defaultModel, which have defaults instead.
    input["reasoningEffort"] = nullptr;
    input["sessionId"] = nullptr;
    input["runtime"]["permissions"] = nullptr;
    auto request = read_start_request(input);
    ASSERT_TRUE(request) << request.error();
    EXPECT_FALSE(request->reasoning_effort);
    EXPECT_FALSE(request->session_id);
    EXPECT_FALSE(request->runtime.permissions);
}

TEST(StartRequestReader, EmptyProfilesTakeTheirDefaults) {
    // The kimi profile is left out on purpose: its mode has no default, so an empty object there
    // is refused with a missing field error.
    auto request = read_start_request(with("/runtime/permissions", R"({"codex":{},"claude":{},"generic":{}})"));
    ASSERT_TRUE(request) << request.error();
    const auto& permissions = *request->runtime.permissions;
    EXPECT_EQ(permissions.find<codex::CodexPermissions>()->sandbox, "inherit");
    EXPECT_EQ(permissions.find<codex::CodexPermissions>()->network, "inherit");
    EXPECT_TRUE(permissions.find<codex::CodexPermissions>()->additional_directories.empty());
    EXPECT_EQ(permissions.find<claude::ClaudePermissions>()->mode, "inherit");
    EXPECT_TRUE(permissions.find<claude::ClaudePermissions>()->allowed_tools.empty());
    EXPECT_TRUE(permissions.find<claude::ClaudePermissions>()->disallowed_tools.empty());
    EXPECT_TRUE(permissions.find<generic::GenericPermissions>()->args.empty());
    // A profile that was not supplied is reported as not found rather than as a default-filled
    // one.
    EXPECT_FALSE(permissions.find<kimi::KimiPermissions>());

    // An empty object still produces a permissions value, just one with no profiles, unlike null
    // or an absent key, which leave permissions unset.
    auto empty = read_start_request(with("/runtime/permissions", "{}"));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->runtime.permissions->profiles.empty());
}

TEST(StartRequestReader, UndeclaredKeysAreIgnoredOutsideThePermissionRecords) {
    Json input = base_request();
    // Unknown keys pass at the request and runtime levels, while inside permissions and its
    // profiles they are refused, as the table of refusals shows.
    input["extra"] = Json::array({1, 2});
    input["runtime"]["color"] = "blue";
    EXPECT_TRUE(read_start_request(input));
}

TEST(StartRequestReader, EveryValueIsKeptAsReceived) {
    // The reader checks shape, not meaning: padded text, a relative directory, repeated and empty
    // list entries, an unknown adapter, a disabled runtime and an odd mode all come through
    // unchanged. Any trimming, deduplication or validation added to the reader would break this
    // test.
    auto request = read_start_request(*parse_json(R"({
        "taskId":" t ","runId":"r","memberId":"m","model":" gpt ","reasoningEffort":"","sessionId":"s-1",
        "codexStreaming":true,"directory":"rel","additionalDirectories":["/a","/a",""],"prompt":"  ",
        "runtime":{"id":"x","name":"X","executable":"x","adapter":"Unknown","enabled":false,"args":["{prompt}"],
                   "defaultModel":"d","permissions":{"claude":{"mode":"weird","allowedTools":["-bad"]},
                                                     "kimi":{"mode":"auto"},
                                                     "codex":{"sandbox":"s","network":"n","additionalDirectories":["d"]},
                                                     "generic":{"args":["--x"]}}}})"));
    ASSERT_TRUE(request) << request.error();
    EXPECT_EQ(request->task_id, " t ");
    EXPECT_EQ(request->model, " gpt ");
    // The optional compares equal to an empty string only when it holds one, so this separates an
    // empty value from null or absent.
    EXPECT_EQ(request->reasoning_effort, "");
    EXPECT_EQ(request->session_id, "s-1");
    EXPECT_TRUE(request->codex_streaming);
    EXPECT_EQ(request->additional_directories, (std::vector<std::string>{"/a", "/a", ""}));
    EXPECT_EQ(request->prompt, "  ");
    EXPECT_EQ(request->runtime.adapter, "Unknown");
    EXPECT_FALSE(request->runtime.enabled);
    EXPECT_EQ(request->runtime.default_model, "d");
    const auto& permissions = *request->runtime.permissions;
    EXPECT_EQ(permissions.find<claude::ClaudePermissions>()->mode, "weird");
    EXPECT_EQ(permissions.find<claude::ClaudePermissions>()->allowed_tools, std::vector<std::string>{"-bad"});
    EXPECT_EQ(permissions.find<kimi::KimiPermissions>()->mode, "auto");
    EXPECT_EQ(permissions.find<codex::CodexPermissions>()->network, "n");
    EXPECT_EQ(permissions.find<codex::CodexPermissions>()->additional_directories, std::vector<std::string>{"d"});
    EXPECT_EQ(permissions.find<generic::GenericPermissions>()->args, std::vector<std::string>{"--x"});
}

TEST(StartRequestReader, ReadsTheArrayFormOfEveryRecord) {
    // Elements are matched by position, and array and object forms may be mixed. The inner
    // permissions array runs codex, claude, generic, kimi: null gives no codex profile, {} gives
    // claude its defaults, [["--y"]] is a generic record whose single element is the args list,
    // and ["manual"] sets the kimi mode.
    auto full = read_start_request(*parse_json(
        R"(["t","r","m",["i","n","e","a",true,["x"],"dm",[null,{},[["--y"]],["manual"]]],"mo","high","s",true,"/d",["/e"],"p"])"));
    ASSERT_TRUE(full) << full.error();
    EXPECT_EQ(full->runtime.default_model, "dm");
    EXPECT_EQ(full->reasoning_effort, "high");
    EXPECT_EQ(full->prompt, "p");
    EXPECT_FALSE(full->runtime.permissions->find<codex::CodexPermissions>());
    EXPECT_EQ(full->runtime.permissions->find<claude::ClaudePermissions>()->mode, "inherit");
    EXPECT_EQ(full->runtime.permissions->find<generic::GenericPermissions>()->args, std::vector<std::string>{"--y"});
    EXPECT_EQ(full->runtime.permissions->find<kimi::KimiPermissions>()->mode, "manual");

    // Trailing fields with defaults (and optional ones) may be left off.
    auto short_runtime = read_start_request(with("/runtime", R"(["i","n","e","a",true,[]])"));
    // Six elements reach as far as args, the last required runtime field, leaving out defaultModel
    // and permissions.
    ASSERT_TRUE(short_runtime) << short_runtime.error();
    EXPECT_FALSE(short_runtime->runtime.permissions);
}

}  // namespace
}  // namespace veltrane::runtime
