/*
 * Checks the command-line arguments built to launch a runtime, mostly through tables whose rows
 * give an input and either the exact list or the exact refusal. The launch and permission tables
 * write the input as a JSON patch; expect_launch_rows turns it into a StartRequest, hands that to
 * the builder and compares the outcome. The reasoning effort table calls its builder with plain
 * values instead. Refusals are compared as whole strings, so rewording a message means changing it
 * here as well. Two short tests at the end cover placeholder expansion and the configuration
 * fingerprint.
 */
#include <gtest/gtest.h>

#include "runtime/launch_arguments.hpp"
#include "runtime/permission_args.hpp"
#include "runtime/reasoning_effort_args.hpp"
#include "runtime/runtime_fingerprint.hpp"
#include "runtime/launch_fixture.hpp"

namespace veltrane::runtime {
namespace {

using testing::expect_launch_rows;
using testing::json_text;
using testing::LaunchCase;
using testing::make_request;

const std::string kGenericRefusal =
    "Generic runtimes do not provide a unified reasoning effort parameter yet. Inherit runtime settings and configure "
    "launch arguments using the runtime documentation.";
// Expected as soon as the Kimi argument list has an entry, even an empty string; a runtime without
// args yields just acp.
const std::string kKimiArgsRefusal =
    "Kimi ACP manages its own protocol arguments; clear additional CLI arguments and select the model in the app";
// The placeholder must stand in the runtime's own args. Arguments of the generic permission
// profile are appended unexpanded, so a {prompt} found there would not carry the prompt and does
// not count.
const std::string kNoPrompt =
    "Generic runtime arguments must contain {prompt}; configure the runtime's non-interactive command first";
// Covers 257 bytes, a leading hyphen or underscore, and an empty string. An empty ID is thus an
// error and not the same as leaving sessionId out.
const std::string kBadSession = "The runtime session ID is invalid. No new session was started.";
const std::string kTooLong =
    "A launch argument exceeds the operating system's limit of 128 KiB per argument, so the prompt cannot be passed "
    "to this runtime. Shorten the prompt or the configured arguments.";

// Builds the patch by joining text, so an extra must be empty or begin with a comma. request_extra
// lands beside runtime, runtime_extra inside it: a first argument of ,"sessionId":"-a" gives
// {"runtime":{"adapter":"kimi"},"sessionId":"-a"}.
std::string kimi(const std::string& request_extra = "", const std::string& runtime_extra = "") {
    return R"({"runtime":{"adapter":"kimi")" + runtime_extra + "}" + request_extra + "}";
}

// Leaves out the adapter, which makes the runtime generic, and the prompt, which then shows up as
// hello in the expected lists. args is a whole JSON array; extra needs a leading comma and lands
// inside runtime.
std::string generic_args(const std::string& args, const std::string& extra = "") {
    return R"({"runtime":{"args":)" + args + extra + "}}";
}

// For the runtime id traex a permission pair goes in front of the configured arguments, unless
// these already hold --sandbox=, -c or the bypass flag, or a generic profile exists, even an empty
// one. Ids and adapter names are matched by exact case, so TraeX gets no pair and Generic is
// unsupported.
TEST(LaunchArguments, GenericKimiSessionsAndAdapters) {
    // One letter and 255 underscores make 256 bytes, the longest accepted ID. The letter has to
    // lead, since a leading underscore is refused for a different reason than length.
    const std::string session256 = "a" + std::string(255, '_');
    // A blank model falls back to the default, and " m1 " is trimmed to m1. With the prompt hello,
    // {{prompt}} becomes {hello}: the outer braces are plain text, and an unclosed {prompt stays
    // as it is. A Kimi effort is bounded by length and form, so 64 letters pass while 65, or a
    // blank inside, do not; an accepted effort leaves the list at acp.
    expect_launch_rows(
        {
            {"session of 256 bytes", kimi(R"(,"sessionId":")" + session256 + "\""), {"acp"}, ""},
            {"session of 257 bytes", kimi(R"(,"sessionId":")" + session256 + "b\""), {}, kBadSession},
            {"session led by a hyphen", kimi(R"(,"sessionId":"-a")"), {}, kBadSession},
            {"session led by an underscore", kimi(R"(,"sessionId":"_a")"), {}, kBadSession},
            {"empty session", kimi(R"(,"sessionId":"")"), {}, kBadSession},
            {"session with generic", R"({"sessionId":"abc","runtime":{"args":["{prompt}"]}})", {},
             "Generic runtimes do not support native session continuation yet."},
            {"generic placeholders", R"({"prompt":"say {model}","model":"  ","runtime":{"defaultModel":" m1 ",
                "args":["--print","{prompt}","--model","{model}"]}})",
             {"--print", "say {model}", "--model", "m1"}, ""},
            {"unclosed and doubled braces", generic_args(R"(["{prompt}","x{prompt","{{prompt}}","{}{model"])"),
             {"hello", "x{prompt", "{hello}", "{}{model"}, ""},
            {"prompt stays one argument", R"({"prompt":"a b\n\"c\"","runtime":{"args":["-q={prompt}"]}})",
             {"-q=a b\n\"c\""}, ""},
            {"generic without {prompt}", generic_args(R"(["--x"])"), {}, kNoPrompt},
            {"generic profile holding {prompt} does not count",
             generic_args(R"(["--x"])", R"(,"permissions":{"generic":{"args":["{prompt}"]}})"), {}, kNoPrompt},
            {"generic profile arguments follow, unexpanded",
             generic_args(R"(["{prompt}"])", R"(,"permissions":{"generic":{"args":["--y","{model}"]}})"),
             {"hello", "--y", "{model}"}, ""},
            {"generic profile list too long",
             generic_args(R"(["{prompt}"])", R"(,"permissions":{"generic":{"args":[)" +
                                                 [] {
                                                     // The list starts with one entry and the loop adds
                                                     // 128, giving 129, one above the limit. Because the
                                                     // first entry is already there, each added one can
                                                     // bring its own comma and the JSON stays valid.
                                                     std::string list = "\"a\"";
                                                     for (int i = 0; i < 128; ++i) list += ",\"a\"";
                                                     return list;
                                                 }() + "]}}"),
             {},
             "Permission lists allow at most 128 entries, each at most 4096 bytes and without null characters."},
            {"traex prefix", R"({"runtime":{"id":"traex","args":["run","{prompt}"]}})",
             {"--permission-mode", "bypass_permissions", "run", "hello"}, ""},
            {"traex with --sandbox=value", R"({"runtime":{"id":"traex","args":["--sandbox=x","{prompt}"]}})",
             {"--sandbox=x", "hello"}, ""},
            {"traex with -c", R"({"runtime":{"id":"traex","args":["-c","k=v","{prompt}"]}})", {"-c", "k=v", "hello"},
             ""},
            {"traex with its own bypass flag",
             R"({"runtime":{"id":"traex","args":["--dangerously-bypass-approvals-and-sandbox","{prompt}"]}})",
             {"--dangerously-bypass-approvals-and-sandbox", "hello"}, ""},
            {"traex with an empty generic profile",
             R"({"runtime":{"id":"traex","args":["{prompt}"],"permissions":{"generic":{}}}})", {"hello"}, ""},
            {"other ids get no prefix", R"({"runtime":{"id":"TraeX","args":["{prompt}"]}})", {"hello"}, ""},
            {"generic effort", R"({"reasoningEffort":"high","runtime":{"args":["{prompt}"]}})", {}, kGenericRefusal},
            {"generic effort inherit", R"({"reasoningEffort":"inherit","runtime":{"args":["{prompt}"]}})", {"hello"},
             ""},
            {"kimi without arguments", kimi(), {"acp"}, ""},
            {"kimi with one empty argument", kimi("", R"(,"args":[""])"), {}, kKimiArgsRefusal},
            {"kimi effort high", kimi(R"(,"reasoningEffort":"high")"), {"acp"}, ""},
            {"kimi effort with a blank", kimi(R"(,"reasoningEffort":"very high")"), {},
             "Kimi does not support this reasoning effort setting."},
            {"kimi effort of 65 bytes", kimi(R"(,"reasoningEffort":")" + std::string(65, 'e') + "\""), {},
             "Kimi does not support this reasoning effort setting."},
            {"kimi effort of 64 bytes", kimi(R"(,"reasoningEffort":")" + std::string(64, 'e') + "\""), {"acp"}, ""},
            {"kimi permission mode", kimi("", R"(,"permissions":{"kimi":{"mode":"yolo"}})"), {},
             "Unknown Kimi permission mode."},
            {"kimi manual mode", kimi("", R"(,"permissions":{"kimi":{"mode":"manual"}})"), {"acp"}, ""},
            {"adapter names are case-sensitive", R"({"runtime":{"adapter":"Generic","args":["{prompt}"]}})", {},
             "Unsupported runtime adapter"},
            {"unsupported adapter with effort inherit",
             R"({"reasoningEffort":"inherit","runtime":{"adapter":"acp","args":[]}})", {},
             "Unsupported runtime adapter"},
        },
        launch_arguments);
}

// NULs are treated in two ways: in the prompt each turns into U+FFFD, while in a configured
// argument one is refused. Neither can be passed on as it is, since a program receives its
// arguments as NUL-terminated strings and would see the text cut there.
TEST(LaunchArguments, APromptTooLongForOneArgumentIsRefusedNotCut) {
    const std::size_t limit = kMaxArgumentBytes;  // 128 KiB with the terminating NUL
    // In the third row the prompt is two bytes under the limit, but --q= adds four, so the
    // expanded argument has limit + 2 bytes and is refused. The expected bytes of the NUL row are
    // split into adjacent literals because a hex escape swallows following hex digits, and a and b
    // are such digits.
    expect_launch_rows(
        {
            {"prompt at the limit", R"({"prompt":)" + json_text(std::string(limit, 'p')) + R"(,"runtime":{"args":["{prompt}"]}})",
             {std::string(limit, 'p')}, ""},
            {"prompt one byte over", R"({"prompt":)" + json_text(std::string(limit + 1, 'p')) + R"(,"runtime":{"args":["{prompt}"]}})",
             {}, kTooLong},
            {"prompt made long by the argument around it",
             R"({"prompt":)" + json_text(std::string(limit - 2, 'p')) + R"(,"runtime":{"args":["--q={prompt}"]}})", {},
             kTooLong},
            {"prompt holding NULs, each one U+FFFD in the argument",
             R"({"prompt":"\u0000a\u0000\u0000b","runtime":{"args":["--q={prompt}"]}})",
             {"--q=\xEF\xBF\xBD" "a\xEF\xBF\xBD\xEF\xBF\xBD" "b"}, ""},
            {"a configured argument holding a NUL", R"({"prompt":"p","runtime":{"args":["a\u0000b","{prompt}"]}})", {},
             "Launch arguments cannot contain null characters."},
        },
        launch_arguments);
}

// reasoning_effort_args is what every builder calls; where the run manager's
// own list of accepted efforts is wider or its order of checks differs from
// the adapters' description, these rows hold the run manager's rule.
TEST(ReasoningEffortArgs, EffortsPerAdapterAndConflicts) {
    // Inputs come first and the expected outcome last. An empty refusal means that the list is
    // expected, even when the list is empty too.
    struct Case {
        const char* name;
        const char* adapter;
        // Absent and inherit are separate inputs with the same outcome: nothing is added and the
        // user's arguments are not judged, so -m x passes.
        std::optional<std::string> effort;
        ArgumentList user;
        ArgumentList arguments;
        std::string refusal;
    };
    const std::string codex_no = "Codex does not support this reasoning effort setting.";
    const std::string claude_no = "Claude Code does not support this reasoning effort setting.";
    // The refusal names the argument up to its first equals sign: -cmodel_reasoning_effort=low is
    // reported as -cmodel_reasoning_effort, -c=profile=x as -c, and -mgpt, which has none, in
    // full.
    const auto conflict = [](const char* flag) {
        return std::string("The extra launch argument ") + flag +
               " conflicts with reasoning effort settings. Remove the conflicting argument or inherit runtime "
               "reasoning settings.";
    };
    // A Codex -c override conflicts when its key is about the model, the effort or profiles, also
    // when quoted and padded with blanks; model_verbosity is another key and passes. The value
    // after -c is also judged as an argument in its own right, so -c followed by --model reports
    // --model. The same flag can differ by adapter: -p is refused for Codex and passes for Claude.
    const Case cases[] = {
        {"codex xhigh", "codex", "xhigh", {}, {"-c", "model_reasoning_effort=\"xhigh\""}, ""},
        {"codex none", "codex", "none", {}, {"-c", "model_reasoning_effort=\"none\""}, ""},
        {"codex accepts max (run manager's list)", "codex", "max", {}, {"-c", "model_reasoning_effort=\"max\""}, ""},
        {"codex accepts ultra (run manager's list)", "codex", "ultra", {}, {"-c", "model_reasoning_effort=\"ultra\""},
         ""},
        {"codex upper case", "codex", "High", {}, {}, codex_no},
        {"claude xhigh", "claude", "xhigh", {}, {"--effort", "xhigh"}, ""},
        {"claude max", "claude", "max", {}, {"--effort", "max"}, ""},
        {"claude minimal", "claude", "minimal", {}, {}, claude_no},
        {"claude refuses the effort before judging user arguments (run manager's order)", "claude", "minimal",
         {"--model", "x"}, {}, claude_no},
        {"absent effort", "codex", std::nullopt, {"-m", "x"}, {}, ""},
        {"inherit for claude", "claude", "inherit", {"--model", "x"}, {}, ""},
        {"inherit for pi", "pi", "inherit", {}, {}, ""},
        {"inherit for an unknown adapter", "other", "inherit", {}, {}, ""},
        {"pi high", "pi", "high", {}, {},
         "Pi reasoning effort currently inherits runtime settings. Supported model levels have not been verified, so "
         "explicit overrides are unavailable."},
        {"unknown adapter", "other", "high", {}, {}, "Unsupported runtime adapter"},
        {"codex -c model override (run manager checks codex user arguments too)", "codex", "high",
         {"--verbose", "-c", "model=o3"}, {}, conflict("-c")},
        {"codex --config= under profiles", "codex", "high", {"--config=profiles.fast.model=o3"}, {},
         conflict("--config")},
        {"codex -c inline", "codex", "low", {"-cmodel_reasoning_effort=low"}, {}, conflict("-cmodel_reasoning_effort")},
        {"codex -c= inline", "codex", "low", {"-c=profile=x"}, {}, conflict("-c")},
        {"codex quoted key", "codex", "low", {"-c", R"( "model" = "o3")"}, {}, conflict("-c")},
        {"codex -c value judged on its own", "codex", "low", {"-c", "--model"}, {}, conflict("--model")},
        {"codex other override passes", "codex", "low", {"-c", "model_verbosity=low"},
         {"-c", "model_reasoning_effort=\"low\""}, ""},
        {"codex -mgpt", "codex", "low", {"-mgpt"}, {}, conflict("-mgpt")},
        {"codex -p=x", "codex", "low", {"-p=x"}, {}, conflict("-p")},
        {"codex --profile", "codex", "low", {"--profile", "x"}, {}, conflict("--profile")},
        {"codex end of options", "codex", "low", {"--"}, {}, conflict("--")},
        {"claude --settings=", "claude", "low", {"--settings={}"}, {}, conflict("--settings")},
        {"claude -msonnet", "claude", "low", {"-msonnet"}, {}, conflict("-msonnet")},
        {"claude --fallback-model", "claude", "low", {"--fallback-model", "x"}, {}, conflict("--fallback-model")},
        {"claude -p is not an effort flag", "claude", "low", {"-p"}, {"--effort", "low"}, ""},
    };
    for (const auto& c : cases) {
        // The ASSERT inside expect_outcome returns from that helper and not from this test, so the
        // remaining rows still run after a failure; the row name tells which one broke.
        testing::expect_outcome(reasoning_effort_args(c.adapter, c.effort, c.user), c.arguments, c.refusal, c.name);
    }
}

// permission_args itself: the Codex builder drops its list (the scope travels
// in the protocol) and Claude Code's builder adjusts it, so its own output is
// checked here. Where the adapters' description adds "--permission-prompts"
// or treats a profile without a mode as no profile, the run manager's rule holds.
TEST(PermissionArgs, ProfilesConflictsAndDirectories) {
    const std::string list_refusal =
        "Permission lists allow at most 128 entries, each at most 4096 bytes and without null characters.";
    const auto conflict = [](const char* flag) {
        return std::string("The extra launch argument ") + flag +
               " conflicts with access permissions. Configure it in permission settings or restore inherited runtime "
               "permissions.";
    };
    // The path is echoed as received. "/tmp " keeps its trailing blank and is refused, which shows
    // that paths are not trimmed before they are looked up.
    const auto dirs = [](const char* path) {
        return std::string("Additional permission directories must be existing absolute paths: ") + path;
    };
    // The first directory exists and the 128 added ones do not, 129 together. Getting the list
    // refusal instead of the directory one shows that the count is checked before the paths.
    std::string many_dirs = R"("/tmp")";
    for (int i = 0; i < 128; ++i) many_dirs += R"(,"/nonexistent")";
    // Passing {} gives a profile without values, which inherits and adds nothing. Leaving
    // permissions out altogether yields danger-full-access instead, so the two are not
    // interchangeable.
    const auto codex = [](const std::string& profile) {
        return R"({"runtime":{"adapter":"codex","permissions":{"codex":)" + profile + "}}}";
    };
    const auto claude = [](const std::string& profile) {
        return R"({"runtime":{"adapter":"claude","permissions":{"claude":)" + profile + "}}}";
    };
    // Puts args in front of the adapter key, so the comma after it is followed by a member. With
    // ["--x"], {"runtime":{"adapter":"codex"}} becomes
    // {"runtime":{"args":["--x"],"adapter":"codex"}}.
    const auto with_args = [](std::string patch, const std::string& args) {
        // The patch must contain the adapter key; otherwise find returns npos and insert throws
        // std::out_of_range.
        patch.insert(patch.find("\"adapter\""), R"("args":)" + args + ",");
        return patch;
    };
    // These rows rely on the host: /tmp must be a directory and /etc/passwd a regular file.
    // Network and directory settings are refused, not dropped, outside workspace-write, also when
    // no sandbox is chosen. User arguments are judged once a permission is imposed, be it by the
    // default or by a profile, while an inheriting profile lets --sandbox and --yolo through.
    expect_launch_rows(
        {
            {"codex without a profile", R"({"runtime":{"adapter":"codex"}})",
             {"--sandbox", "danger-full-access", "-c", "approval_policy=\"never\""}, ""},
            {"codex without a profile refuses --sandbox", with_args(R"({"runtime":{"adapter":"codex"}})", R"(["--sandbox"])"),
             {}, conflict("--sandbox")},
            {"codex inherit examines nothing", with_args(codex("{}"), R"(["--sandbox","--yolo"])"), {}, ""},
            {"codex read-only", codex(R"({"sandbox":"read-only"})"), {"--sandbox", "read-only"}, ""},
            {"codex read-only with network", codex(R"({"sandbox":"read-only","network":"allow"})"), {},
             "Codex network and additional writable directory settings only apply in workspace-write mode."},
            {"codex inherit with directories", codex(R"({"additionalDirectories":["/tmp"]})"), {},
             "Codex network and additional writable directory settings only apply in workspace-write mode."},
            {"codex workspace-write", codex(R"({"sandbox":"workspace-write","network":"deny","additionalDirectories":["/tmp"]})"),
             {"--sandbox", "workspace-write", "-c", "sandbox_workspace_write.network_access=false", "--add-dir", "/tmp"},
             ""},
            {"codex network allow", codex(R"({"sandbox":"workspace-write","network":"allow"})"),
             {"--sandbox", "workspace-write", "-c", "sandbox_workspace_write.network_access=true"}, ""},
            {"codex unknown sandbox", codex(R"({"sandbox":"Read-Only"})"), {}, "Unknown Codex sandbox permission mode."},
            {"codex unknown network", codex(R"({"network":"on"})"), {},
             "Unknown Codex sandbox command network permission."},
            {"directory with a trailing blank", codex(R"({"sandbox":"workspace-write","additionalDirectories":["/tmp "]})"),
             {}, dirs("/tmp ")},
            {"relative directory", codex(R"({"sandbox":"workspace-write","additionalDirectories":["tmp"]})"), {},
             dirs("tmp")},
            {"regular file as directory",
             codex(R"({"sandbox":"workspace-write","additionalDirectories":["/etc/passwd"]})"), {}, dirs("/etc/passwd")},
            {"129 directories before any is tested",
             codex(R"({"sandbox":"workspace-write","additionalDirectories":[)" + many_dirs + "]}"), {}, list_refusal},
            {"codex -c sandbox key", with_args(codex(R"({"sandbox":"read-only"})"), R"(["-c","sandbox_mode=x"])"), {},
             conflict("-c")},
            {"codex --config= features", with_args(codex(R"({"sandbox":"read-only"})"), R"(["--config=features.x=1"])"),
             {}, conflict("--config")},
            {"codex --dangerously-", with_args(R"({"runtime":{"adapter":"codex"}})", R"(["--dangerously-x"])"), {},
             conflict("--dangerously-x")},
            {"codex -C/dir", with_args(R"({"runtime":{"adapter":"codex"}})", R"(["-C/tmp"])"), {}, conflict("-C/tmp")},
            {"codex --full-auto", with_args(R"({"runtime":{"adapter":"codex"}})", R"(["--full-auto"])"), {},
             conflict("--full-auto")},
        },
        [](const StartRequest& request) { return permission_args(request.runtime, request.runtime.args); });

    // --add-dir is repeated for each path, whereas one --allowedTools or --disallowedTools is
    // followed by its rules. The rule " -x" passes with its blank kept, but "-x" is refused, as it
    // could be taken for an option. Lists also work without a mode, and then no --permission-mode
    // is added.
    expect_launch_rows(
        {
            {"claude without a profile: no prompt-routing pair (run manager's rule)", R"({"runtime":{"adapter":"claude"}})",
             {"--permission-mode", "bypassPermissions"}, ""},
            {"claude profile without a mode inherits, adds nothing (run manager's rule)", claude("{}"), {}, ""},
            {"claude profile with a mode: no prompt-routing pair (run manager's rule)", claude(R"({"mode":"plan"})"),
             {"--permission-mode", "plan"}, ""},
            {"claude inherit examines nothing", with_args(claude("{}"), R"(["--tools","x"])"), {}, ""},
            {"claude manual stays manual here", claude(R"({"mode":"manual"})"), {"--permission-mode", "manual"}, ""},
            {"claude full profile",
             claude(R"({"mode":"acceptEdits","additionalDirectories":["/tmp","/"],"allowedTools":["Read"," -x"],"disallowedTools":["Bash"]})"),
             {"--permission-mode", "acceptEdits", "--add-dir", "/tmp", "--add-dir", "/", "--allowedTools", "Read", " -x",
              "--disallowedTools", "Bash"},
             ""},
            {"claude rules only", claude(R"({"disallowedTools":["Bash"]})"), {"--disallowedTools", "Bash"}, ""},
            {"claude unknown mode", claude(R"({"mode":"default"})"), {}, "Unknown Claude Code permission mode."},
            {"claude rule led by a hyphen", claude(R"({"allowedTools":["-x"]})"), {},
             "Claude Code tool rules cannot be empty or start with a hyphen."},
            {"claude blank rule", claude(R"({"disallowedTools":["  "]})"), {},
             "Claude Code tool rules cannot be empty or start with a hyphen."},
            {"claude rule with a line feed", claude(R"({"allowedTools":["a\nb"]})"), {},
             "Claude Code tool rules cannot be empty or start with a hyphen."},
            {"claude rule with a NUL", claude(R"({"allowedTools":["a\u0000"]})"), {}, list_refusal},
            {"claude missing directory", claude(R"({"additionalDirectories":["/nonexistent-dir"]})"), {},
             dirs("/nonexistent-dir")},
            {"claude --add-dir=", with_args(claude(R"({"mode":"plan"})"), R"(["--add-dir=/x"])"), {},
             conflict("--add-dir")},
            {"claude end of options", with_args(R"({"runtime":{"adapter":"claude"}})", R"(["--"])"), {}, conflict("--")},
            {"claude skip permissions",
             with_args(R"({"runtime":{"adapter":"claude"}})", R"(["--verbose","--dangerously-skip-permissions"])"), {},
             conflict("--dangerously-skip-permissions")},
            {"pi has no profile", R"({"runtime":{"adapter":"pi","args":["--bare"]}})", {}, ""},
        },
        [](const StartRequest& request) { return permission_args(request.runtime, request.runtime.args); });
}

// Expansion has to go through the template once. Replacing {prompt} first and {model} in a second
// pass would give {prompt}|{prompt} in the first example, since the inserted {model} would be
// replaced too.
TEST(ExpandLaunchPlaceholders, InsertedTextIsNotScannedAgain) {
    EXPECT_EQ(expand_launch_placeholders("{prompt}|{model}", "{model}", "{prompt}"), "{model}|{prompt}");
    EXPECT_EQ(expand_launch_placeholders("{prompt", "p", "m"), "{prompt");
    EXPECT_EQ(expand_launch_placeholders("", "p", "m"), "");
}

// Blanks that launching trims stay here, as in the default model " m ", so configurations that
// differ in blanks alone have different fingerprints. Byte order applies to object keys; the
// argument array keeps its own order, with " b" before "a".
TEST(RuntimeFingerprint, KeepsEveryValueAsReceivedInByteOrder) {
    const auto request = make_request(R"({"runtime":{"args":[" b","a"],"defaultModel":" m ","permissions":{
        "claude":{"mode":"plan"},"kimi":{"mode":"auto"}}}})");
    // Defaults are written out: the generic adapter, enabled, empty Claude lists, and null for
    // adapters without a profile. Comparing compact text instead of JSON values checks the key
    // order as well.
    EXPECT_EQ(core::write_json_compact(runtime_config_fingerprint(request.runtime)),
              R"({"adapter":"generic","args":[" b","a"],"defaultModel":" m ","enabled":true,"executable":"x","id":"rt",)"
              R"("name":"RT","permissions":{"claude":{"additionalDirectories":[],"allowedTools":[],"disallowedTools":[],)"
              R"("mode":"plan"},"codex":null,"generic":null,"kimi":{"mode":"auto"}}})");
    // Without permissions in the request the fingerprint holds a single null, not an object with a
    // null per adapter.
    const auto bare = make_request("{}");
    EXPECT_EQ(runtime_config_fingerprint(bare.runtime)["permissions"], nullptr);
}

}  // namespace
}  // namespace veltrane::runtime
