// The Codex, Claude Code and Pi command lines, each table run through the
// launch entry point the turn launch calls.
#include <gtest/gtest.h>

#include "runtime/launch_fixture.hpp"
#include "runtime/codex/codex_launch_arguments.hpp"
#include "runtime/pi/pi_launch_arguments.hpp"

namespace veltrane::runtime {
using namespace ::veltrane::runtime::codex;
using namespace ::veltrane::runtime::pi;
namespace {

using testing::expect_launch_rows;
using testing::json_text;
using testing::LaunchCase;
using testing::make_request;

// Turns small JSON requests into command lines for three adapters and compares each with the exact
// argument list or the exact refusal. The helpers codex, claude and pi paste a row's fragments
// into a request, and expect_launch_rows runs the rows through launch_arguments, which picks the
// builder by the request's adapter. Rows are independent of each other. Since whole lists are
// compared, the order of the arguments is under test as much as their presence. Two smaller checks
// call codex_launch_arguments and pi_read_only_tools directly.
const std::vector<std::string> kAppServer{"app-server", "--listen", "stdio://"};

std::vector<std::string> join(std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// The fragments are pasted as raw text: args must be a whole JSON array, and each extra must start
// with its own comma. runtime_extra lands inside the runtime object and request_extra after its
// closing brace, so swapping the two moves a key to the wrong level.
std::string codex(const std::string& args, const std::string& request_extra = "",
                  const std::string& runtime_extra = "") {
    return R"({"runtime":{"adapter":"codex","args":)" + args + runtime_extra + "}" + request_extra + "}";
}

// The flag is quoted without an inline value: --strict-config=true is reported as --strict-config.
// -pwork has no equals sign and is quoted whole.
std::string unsupported(const std::string& flag) {
    return "Codex app-server does not support launch argument " + flag +
           ". Supported arguments are -c/--config, --enable/--disable, --strict-config, and --profile; messages, "
           "sessions, directories, and permissions are managed by the app.";
}

TEST(CodexLaunchArguments, UserArgumentsProfilesAndRestrictedRuns) {
    const std::string read_only = R"(,"permissions":{"codex":{"sandbox":"read-only"}})";
    // What a read-only goal assistant run adds after app-server. The inner quotes belong to the
    // value, since -c takes its right-hand side as TOML, where a string is quoted.
    const std::vector<std::string> restricted{"-c", "sandbox_mode=\"read-only\"", "-c", "approval_policy=\"never\""};
    // One flag before the loop and 128 from it make 129 entries, one more than the limit. A
    // repeated valid flag is used so that the count is the only thing to refuse.
    std::string many = R"(["--strict-config")";
    for (int i = 0; i < 128; ++i) many += R"(,"--strict-config")";
    many += "]";
    // Four bytes of -ck= and 4092 of value make exactly 4096, the longest argument accepted.
    // substr(2) in the row cuts off -c and leaves k=vvv..., the override as it is passed on; one
    // more v makes 4097 and is refused.
    const std::string at_limit = "-ck=" + std::string(4092, 'v');
    // A row is its name, the request, the expected arguments and the expected error; a row that
    // expects an error leaves the arguments empty, and one that expects arguments leaves the error
    // empty. Accepted inline forms come out as two arguments: -c=k2=v2 loses only the first equals
    // sign and becomes -c and k2=v2. A reserved key is recognised by its first part without blanks
    // and quotes, so " 'projects' .trust=1" counts as projects. A model override is refused only
    // beside a chosen effort; inherit counts as no choice.
    expect_launch_rows(
        {
            {"no user arguments", codex("[]"), kAppServer, ""},
            {"TraeX takes the same builder", R"({"runtime":{"id":"traex","adapter":"codex"}})", kAppServer, ""},
            {"profile first, overrides after", codex(R"(["--profile","work","-c","model_verbosity=low"])"),
             join({"--profile", "work"}, join(kAppServer, {"-c", "model_verbosity=low"})), ""},
            {"-p=work is a profile", codex(R"(["-p=work"])"), join({"--profile", "work"}, kAppServer), ""},
            {"-pwork is not", codex(R"(["-pwork"])"), {}, unsupported("-pwork")},
            {"--config= becomes -c", codex(R"(["--config=model_verbosity=low"])"),
             join(kAppServer, {"-c", "model_verbosity=low"}), ""},
            {"-c inline forms", codex(R"(["-ckey=v","-c=k2=v2"])"), join(kAppServer, {"-c", "key=v", "-c", "k2=v2"}), ""},
            {"feature switches as written", codex(R"(["--enable","web_search","--disable=x"])"),
             join(kAppServer, {"--enable", "web_search", "--disable", "x"}), ""},
            {"--strict-config alone", codex(R"(["--strict-config"])"), join(kAppServer, {"--strict-config"}), ""},
            {"--strict-config=true", codex(R"(["--strict-config=true"])"), {}, unsupported("--strict-config")},
            {"other flags", codex(R"(["--model","o3"])"), {}, unsupported("--model")},
            {"trailing -c", codex(R"(["-c"])"), {}, "Codex argument -c is missing a value."},
            {"-c followed by a flag", codex(R"(["-c","--x"])"), {}, "Codex argument -c has an invalid value."},
            {"empty inline value", codex(R"(["--profile="])"), {}, "Codex argument --profile has an invalid value."},
            {"override without =", codex(R"(["-c","verbose"])"), {}, "Codex --config requires key=value format."},
            {"reserved key", codex(R"(["-c","sandbox_mode=danger"])"), {},
             "Codex configuration sandbox_mode conflicts with task permissions or session scope. Configure it through "
             "runtime permission settings."},
            {"reserved key behind quotes and blanks", codex(R"(["-c"," 'projects' .trust=1"])"), {},
             "Codex configuration projects conflicts with task permissions or session scope. Configure it through "
             "runtime permission settings."},
            {"model override with an effort", codex(R"(["-c","model=o3"])", R"(,"reasoningEffort":"high")"), {},
             "Codex model or reasoning effort configuration conflicts with the current turn selection. Use the app "
             "model and reasoning effort settings."},
            {"model override with effort inherit", codex(R"(["-c","model=o3"])", R"(,"reasoningEffort":"inherit")"),
             join(kAppServer, {"-c", "model=o3"}), ""},
            {"model override without effort", codex(R"(["-c","model=o3"])"), join(kAppServer, {"-c", "model=o3"}), ""},
            {"{model} in a value", codex(R"(["-c","review_model={model}"])", R"(,"model":" gpt-5 ")"),
             join(kAppServer, {"-c", "review_model=gpt-5"}), ""},
            {"{prompt} in an argument", codex(R"(["-c={prompt}"])"), {},
             "Native Codex sessions cannot insert messages into launch arguments. Remove {prompt} or invalid "
             "arguments."},
            {"{prompt} in a value", codex(R"(["-c","k={prompt}"])"), {}, "Codex argument -c has an invalid value."},
            {"argument of 4096 bytes", codex("[" + json_text(at_limit) + "]"),
             join(kAppServer, {"-c", at_limit.substr(2)}), ""},
            {"argument of 4097 bytes", codex("[" + json_text(at_limit + "v") + "]"), {},
             "Native Codex sessions cannot insert messages into launch arguments. Remove {prompt} or invalid "
             "arguments."},
            {"129 arguments", codex(many), {}, "Codex launch arguments allow at most 128 entries."},
            {"effort max is accepted (run manager's list)", codex("[]", R"(,"reasoningEffort":"max")"), kAppServer, ""},
            {"unknown effort", codex("[]", R"(,"reasoningEffort":"huge")"), {},
             "Codex does not support this reasoning effort setting."},
            {"profile refusals still apply", codex("[]", "", R"(,"permissions":{"codex":{"sandbox":"none"}})"), {},
             "Unknown Codex sandbox permission mode."},
            {"user arguments are not judged as permission flags", codex(R"(["--enable","x"])"),
             join(kAppServer, {"--enable", "x"}), ""},
            {"goal assistant", codex("[]", R"(,"codexStreaming":true)", read_only), join(kAppServer, restricted), ""},
            {"goal assistant with network deny",
             codex("[]", R"(,"codexStreaming":true)", R"(,"permissions":{"codex":{"sandbox":"read-only","network":"deny"}})"),
             {}, "Goal assistant Codex sessions require read-only permissions."},
            {"goal assistant without a profile", codex("[]", R"(,"codexStreaming":true)"), {},
             "Goal assistant Codex sessions require read-only permissions."},
            {"goal assistant with arguments", codex(R"(["--strict-config"])", R"(,"codexStreaming":true)", read_only), {},
             "Goal assistant Codex sessions do not allow custom launch arguments."},
        },
        launch_arguments);

    // launch_arguments would hand this request to the Claude Code builder, so the adapter check
    // inside the Codex builder is reached only by calling it directly.
    auto claude_runtime = make_request(R"({"runtime":{"adapter":"claude"}})");
    EXPECT_EQ(codex_launch_arguments(claude_runtime).error(), "Codex app-server requires the Codex adapter");
}

// The arguments that open every accepted Claude Code command line in the table. Both directions
// use stream-json, and permission questions go over stdio, so a user flag that changed these would
// break the exchange; --print and -p are among the refused ones.
const std::vector<std::string> kClaudeFixed{"--print",         "--input-format", "stream-json",
                                            "--output-format", "stream-json",    "--verbose",
                                            "--include-partial-messages", "--permission-prompt-tool", "stdio"};
// Expected when the request has no Claude permission profile at all. An empty profile is a
// different case: with "claude":{} no permission mode is written.
const std::vector<std::string> kBypass{"--permission-mode", "bypassPermissions"};

// Splices its fragments as codex does: the extras bring their own leading comma, the second
// parameter extends the request and the third the runtime.
std::string claude(const std::string& args, const std::string& request_extra = "",
                   const std::string& runtime_extra = "") {
    return R"({"runtime":{"adapter":"claude","args":)" + args + runtime_extra + "}" + request_extra + "}";
}

// Takes the flag without its value, since --resume=abc is refused under the name --resume.
std::string managed(const std::string& flag) {
    return "Native Claude sessions are managed by the app. The extra argument " + flag + " is not supported.";
}

TEST(ClaudeLaunchArguments, ManagedFlagsModelSessionProfilesAndPlanMode) {
    // Plan mode is the profile that also restricts the run: its row ends with a fixed list of
    // reading tools and an empty set of MCP servers.
    const std::string plan = R"(,"permissions":{"claude":{"mode":"plan"}})";
    // Together the rows fix one order: fixed arguments, model, resumed session, user arguments,
    // permission mode, effort, directories, then the plan mode restrictions. Managed flags are
    // looked for before placeholders are filled in, so {prompt} may expand to --print and still
    // pass. A filled-in prompt stays one argument, with its blank and line break kept. Models are
    // trimmed, and a blank one falls back to defaultModel; when both are blank, --model is left
    // out.
    expect_launch_rows(
        {
            {"no profile", claude("[]"), join(kClaudeFixed, kBypass), ""},
            {"blank model falls back to the default, trimmed", claude("[]", R"(,"model":"  ")", R"(,"defaultModel":" opus ")"),
             join(kClaudeFixed, join({"--model", "opus"}, kBypass)), ""},
            {"both models blank", claude("[]", R"(,"model":" ")", R"(,"defaultModel":"\t")"), join(kClaudeFixed, kBypass),
             ""},
            {"resumed session after the model, before extra arguments",
             claude(R"(["--verbose"])", R"(,"model":"sonnet","sessionId":"s-1")"),
             join(kClaudeFixed, join({"--model", "sonnet", "--resume=s-1", "--verbose"}, kBypass)), ""},
            {"--resume=id", claude(R"(["--resume=abc"])"), {}, managed("--resume")},
            {"-p alone", claude(R"(["-p"])"), {}, managed("-p")},
            {"--print=x", claude(R"(["--print=x"])"), {}, managed("--print")},
            {"-c", claude(R"(["-c"])"), {}, managed("-c")},
            {"end of options", claude(R"(["--"])"), {}, managed("--")},
            {"judged before expansion", claude(R"(["{prompt}"])", R"(,"prompt":"--print")"),
             join(kClaudeFixed, join({"--print"}, kBypass)), ""},
            {"model flag passes without an effort", claude(R"(["--model","x"])"),
             join(kClaudeFixed, join({"--model", "x"}, kBypass)), ""},
            {"model flag conflicts with an effort", claude(R"(["--model","x"])", R"(,"reasoningEffort":"high")"), {},
             "The extra launch argument --model conflicts with reasoning effort settings. Remove the conflicting "
             "argument or inherit runtime reasoning settings."},
            {"permission flag conflicts", claude(R"(["--permission-mode=plan"])"), {},
             "The extra launch argument --permission-mode conflicts with access permissions. Configure it in permission "
             "settings or restore inherited runtime permissions."},
            {"manual is written as default", claude("[]", "", R"(,"permissions":{"claude":{"mode":"manual"}})"),
             join(kClaudeFixed, {"--permission-mode", "default"}), ""},
            {"profile without a mode adds nothing (run manager's rule)",
             claude("[]", "", R"(,"permissions":{"claude":{}})"), kClaudeFixed, ""},
            {"effort after permissions, directories after effort",
             claude("[]", R"(,"reasoningEffort":"xhigh","additionalDirectories":["/a","/b"])"),
             join(kClaudeFixed, join(kBypass, {"--effort", "xhigh", "--add-dir", "/a", "--add-dir", "/b"})), ""},
            {"minimal effort", claude("[]", R"(,"reasoningEffort":"minimal")"), {},
             "Claude Code does not support this reasoning effort setting."},
            {"plan mode ends with the restricted arguments", claude("[]", R"(,"additionalDirectories":["/a"])", plan),
             join(kClaudeFixed, {"--permission-mode", "plan", "--add-dir", "/a", "--restricted", "--tools",
                                 "Read,Grep,Glob", "--strict-mcp-config", "--mcp-config", R"({"mcpServers":{}})"}),
             ""},
            {"a restricted Codex flag alone does not restrict Claude Code", claude("[]", R"(,"codexStreaming":true)"),
             join(kClaudeFixed, kBypass), ""},
            {"the prompt as one argument", claude(R"(["--append-system-prompt","{prompt}"])", R"(,"prompt":"a b\nc")"),
             join(kClaudeFixed, join({"--append-system-prompt", "a b\nc"}, kBypass)), ""},
        },
        launch_arguments);
}

// Same splicing as codex and claude: args is a JSON array, and each extra starts with a comma.
std::string pi(const std::string& args, const std::string& request_extra = "", const std::string& runtime_extra = "") {
    return R"({"runtime":{"adapter":"pi","args":)" + args + runtime_extra + "}" + request_extra + "}";
}

TEST(PiLaunchArguments, UserFlagsModelsSessionsAndReadOnlyTools) {
    // Only the start of the message; a row adds the refused text and the ending. Unlike the Codex
    // refusal, it quotes a joined flag whole, as in --tools=read.
    const std::string not_supported = "Native Pi sessions are managed by the app. The extra argument ";
    // One message covers three faults: a value flag at the end, a value that is itself a flag, and
    // an empty value.
    const std::string missing = "The Pi launch argument is missing a valid value.";
    // The expected order is mode, provider and model, session, --no-mcp, then the user's
    // arguments. A model is split at its first slash only, so openrouter/meta/llama gives provider
    // openrouter and model meta/llama. Read-only tool choices bring in --no-mcp unless the user
    // already wrote it; read,bash does not. Placeholders are filled in before flags are judged,
    // the reverse of Claude Code, so a refusal can quote the prompt. When several parts are wrong,
    // the session is reported before the arguments and the arguments before the model.
    expect_launch_rows(
        {
            {"no model at all", pi("[]"), {"--mode", "rpc"}, ""},
            {"blank model uses the default", pi("[]", R"(,"model":" ")", R"(,"defaultModel":" anthropic/claude ")"),
             {"--mode", "rpc", "--provider", "anthropic", "--model", "claude"}, ""},
            {"two slashes", pi("[]", R"(,"model":"openrouter/meta/llama")"),
             {"--mode", "rpc", "--provider", "openrouter", "--model", "meta/llama"}, ""},
            {"no slash", pi("[]", R"(,"model":"claude")"), {}, "Pi models must use provider/model format."},
            {"trailing slash", pi("[]", R"(,"model":"anthropic/")"), {}, "The Pi model identifier is invalid."},
            {"leading slash", pi("[]", R"(,"model":"/claude")"), {}, "The Pi model identifier is invalid."},
            {"dash-led part", pi("[]", R"(,"model":"a/-b")"), {}, "The Pi model identifier is invalid."},
            {"full order", pi(R"(["--tools","read,grep"])", R"(,"model":"a/b","sessionId":"s1")"),
             {"--mode", "rpc", "--provider", "a", "--model", "b", "--session", "s1", "--no-mcp", "--tools", "read,grep"},
             ""},
            {"--no-mcp not added twice", pi(R"(["--no-tools","--no-mcp"])"), {"--mode", "rpc", "--no-tools", "--no-mcp"},
             ""},
            {"a wider tool list is not read-only", pi(R"(["--tools","read,bash"])"),
             {"--mode", "rpc", "--tools", "read,bash"}, ""},
            {"switches and value flags", pi(R"(["--offline","--skill","s","--system-prompt","{prompt}"])"),
             {"--mode", "rpc", "--offline", "--skill", "s", "--system-prompt", "hello"}, ""},
            {"value flag last", pi(R"(["--offline","--tools"])"), {}, missing},
            {"value that is a flag", pi(R"(["--tools","--no-mcp"])"), {}, missing},
            {"empty value", pi(R"(["--skill",""])"), {}, missing},
            {"flag joined to its value", pi(R"(["--tools=read"])"), {}, not_supported + "--tools=read is not supported."},
            {"managed flag", pi(R"(["--model","x"])"), {}, not_supported + "--model is not supported."},
            {"refusal quotes the expanded text", pi(R"(["{prompt}"])", R"(,"prompt":"do it")"), {},
             not_supported + "do it is not supported."},
            {"a bad argument is reported before a bad model", pi(R"(["--bogus"])", R"(,"model":"nomodel")"), {},
             not_supported + "--bogus is not supported."},
            {"effort high", pi("[]", R"(,"reasoningEffort":"high")"), {},
             "Pi reasoning effort currently inherits runtime settings. Supported model levels have not been verified, "
             "so explicit overrides are unavailable."},
            {"effort inherit", pi("[]", R"(,"reasoningEffort":"inherit")"), {"--mode", "rpc"}, ""},
            {"an invalid session is refused first", pi(R"(["--bogus"])", R"(,"sessionId":"a b")"), {},
             "The runtime session ID is invalid. No new session was started."},
        },
        launch_arguments);
}

// Decides when the Pi builder adds --no-mcp, so a list wrongly taken as read-only would change the
// user's command line.
TEST(PiReadOnlyTools, OnlyReadingToolsCount) {
    // The names must match exactly between commas: "read," ends in an empty name and "read, grep"
    // holds a name with a blank, so neither counts. No arguments, a --tools without its list, and
    // a list without its flag are not read-only either. --no-tools is enough by itself, wherever
    // it stands.
    const struct {
        ArgumentList arguments;
        bool read_only;
    } cases[] = {
        {{}, false},
        {{"--offline", "--no-tools"}, true},
        {{"--tools", "read,grep,find,ls"}, true},
        {{"--tools", "ls"}, true},
        {{"--tools", "read,"}, false},
        {{"--tools", "read, grep"}, false},
        {{"--tools", ""}, false},
        {{"--tools"}, false},
        {{"read,grep"}, false},
    };
    // The leading :: is needed because veltrane::testing would otherwise be found before
    // GoogleTest's namespace. The arguments are printed because these rows have no names.
    for (const auto& c : cases) EXPECT_EQ(pi_read_only_tools(c.arguments), c.read_only) << ::testing::PrintToString(c.arguments);
}

}  // namespace
}  // namespace veltrane::runtime
