/*
 * Reads a command's arguments out of its call, checks the window it came from and brings its
 * answer back to the page. The readers and guards run first; one that fails has already rejected
 * the call, so the command only has to return. The command then answers directly or hands a job to
 * the blocking pool. The completion callback holds its own copy of the responder, so the answer
 * does not need the context to be still alive.
 */
#include "shell/command_context.hpp"

#include "core/json_lazy_members.hpp"
#include "core/text.hpp"
#include "shell/command_table.hpp"

namespace veltrane::shell {
namespace {

// An argument the runner kept as text is built when it is first read, with
// the array a save walks element by element left unbuilt.
[[nodiscard]] std::expected<void, std::string> build_lazy_member(const CommandCall& call, std::string_view key,
                                                                 core::Json& member) {
    if (!core::is_lazy_member(member)) return {};
    std::span<const std::string_view> deferred = deferred_payload_path(call.name);
    // The deferred path starts with the argument's key, which is dropped here: for {"a", "b"}, key
    // "a" leaves {"b"}, and another key leaves an empty path, so nothing in that member is
    // deferred.
    deferred = !deferred.empty() && deferred.front() == key ? deferred.subspan(1) : std::span<const std::string_view>{};
    const std::string_view text = call.payload_text ? call.payload_text->view() : std::string_view();
    auto built = core::expand_lazy_member(member, text, deferred);
    if (!built) return std::unexpected(std::move(built.error()));
    // Replaced inside the call's payload, so the pointer read_args holds to this member now leads
    // to the built value.
    member = std::move(*built);
    return {};
}

}  // namespace

// The header declares the template without a general body, so a new argument type needs its own
// specialization here and a declaration there; otherwise the program does not link.
template <>
std::expected<std::string, std::string> read_arg_value<std::string>(const core::Json& v) {
    return core::read_string(v);
}
template <>
std::expected<std::int64_t, std::string> read_arg_value<std::int64_t>(const core::Json& v) {
    return core::read_i64(v);
}
template <>
std::expected<std::uint64_t, std::string> read_arg_value<std::uint64_t>(const core::Json& v) {
    return core::read_u64(v);
}
template <>
std::expected<bool, std::string> read_arg_value<bool>(const core::Json& v) {
    return core::read_bool(v);
}
template <>
std::expected<core::Json, std::string> read_arg_value<core::Json>(const core::Json& v) {
    // This copies the value. arg() moves a Json out of the payload instead of coming here, but
    // optional_arg() does come here.
    return v;
}
template <>
std::expected<std::vector<std::string>, std::string> read_arg_value<std::vector<std::string>>(const core::Json& v) {
    return core::read_string_list(v);
}

// Each turn of the loop goes on to the next spec or rejects and stops. Targets filled before a
// refusal keep their new values, so they are not to be used after false. A reader may move its
// member out of the payload, so each key should be read only once.
bool CommandContext::read_args(std::initializer_list<ArgSpec> specs) {
    for (const ArgSpec& spec : specs) {
        std::string refusal;
        // With a bytes payload the first spec is refused even if it is optional; only an empty
        // list of specs passes.
        if (std::holds_alternative<RawBytes>(call_.payload)) {
            refusal = core::fill("command {} expected a value for key {} but the IPC call used a bytes payload",
                                 {call_.name, spec.key});
        } else {
            core::Json& payload = std::get<core::Json>(call_.payload);
            // Stays null when the payload is not an object, so such a payload counts as having no
            // members: optional arguments are skipped and a required one is reported as missing.
            core::Json* member = nullptr;
            if (payload.is_object()) {
                const auto found = payload.find(spec.key);
                if (found != payload.end()) member = &*found;
            }
            if (member != nullptr) {
                // Must come before the null test and the reader, which would otherwise see the
                // placeholder.
                if (auto built = build_lazy_member(call_, spec.key, *member); !built) {
                    reject(core::fill("invalid args `{}` for command `{}`: {}", {spec.key, call_.name, built.error()}));
                    return false;
                }
            }
            // Null counts as absent only for an optional argument, whose target is then left as it
            // was. For a required one null goes to the reader, and a plain Json argument accepts
            // it.
            if (member == nullptr || (spec.optional && member->is_null())) {
                if (spec.optional) continue;
                refusal = core::fill("command {} missing required key {}", {call_.name, spec.key});
            } else if (auto read = spec.read(*member); !read) {
                refusal = std::move(read.error());
            } else {
                continue;
            }
        }
        reject(core::fill("invalid args `{}` for command `{}`: {}", {spec.key, call_.name, refusal}));
        return false;
    }
    return true;
}

ArgSpec CommandContext::channel_arg(std::string_view key, Channel& target) {
    return {key, false, [this, &target](const core::Json& v) -> std::expected<void, std::string> {
                auto id = read_channel_reference(v);
                if (!id) return std::unexpected(std::move(id.error()));
                // The channel captures the environment pointer and a copy of the window label, not
                // the context, so it may outlive the context but not the environment. The
                // enclosing reader does use `this` and must run while the context exists.
                target = Channel(*id, [env = env_, window = call_.window_label.value_or("")](std::uint64_t channel,
                                                                                          std::string message) {
                    if (env->send_channel) env->send_channel(window, channel, std::move(message));
                });
                return {};
            }};
}

bool CommandContext::read_window(std::string& label) {
    if (!call_.window_label) {
        reject(core::fill("invalid args `{}` for command `{}`: {}",
                          {"window", call_.name, "current webview is not a WebviewWindow"}));
        return false;
    }
    label = *call_.window_label;
    return true;
}

bool CommandContext::require_main_window(std::string_view refusal) {
    // A call without a window is refused just like one from another window.
    if (call_.window_label && *call_.window_label == kMainWindowLabel) return true;
    reject(refusal);
    return false;
}

bool CommandContext::require_main_window_code(std::string_view code) {
    if (call_.window_label && *call_.window_label == kMainWindowLabel) return true;
    reject_code(code);
    return false;
}

std::string CommandContext::state_error(std::string_view field) const {
    return core::fill(
        "state not managed for field `{}` on command `{}`. You must call `.manage()` before using this command",
        {field, call_.name});
}

// Returns null once it has rejected the call, so the caller must test the result and return
// without answering again. The shared pointer lets a job keep the services alive while it runs.
std::shared_ptr<AppServices> CommandContext::services() {
    if (!env_->state.services) reject(state_error("services"));
    return env_->state.services;
}

std::shared_ptr<AppUpdates> CommandContext::updates() {
    if (!env_->state.updates) reject(state_error("updates"));
    return env_->state.updates;
}

std::shared_ptr<const updates::UpdaterSettings> CommandContext::updater() {
    if (!env_->state.updater) reject(state_error("updater"));
    return env_->state.updater;
}

namespace {

// Runs `job` on the blocking pool and answers with its outcome through `answer`.
template <class T, class Answer>
void answer_blocking_job(core::TaskRuntime& tasks, const Responder& responder,
                         std::function<std::expected<T, std::string>()> job,
                         std::optional<std::string> abnormal_end_text, Answer answer) {
    using Outcome = std::expected<T, std::string>;
    tasks.spawn_blocking<Outcome>(
        std::move(job), [responder, abnormal_end_text, answer](std::expected<Outcome, core::JobFailure> finished) {
            // There are two layers of failure: the outer one means the job ended without a result,
            // the inner one is an error the job returned itself.
            if (!finished) {
                responder.reject(abnormal_end_text ? *abnormal_end_text : finished.error());
            } else if (!*finished) {
                responder.reject(finished->error());
            } else {
                // The double dereference peels off both layers; the value is moved because it can
                // be large.
                answer(responder, std::move(**finished));
            }
        });
}

}  // namespace

void CommandContext::run_job(std::function<std::expected<core::Json, std::string>()> job,
                             std::optional<std::string> abnormal_end_text) {
    // env_->tasks starts out null and must be set before a command runs a job.
    answer_blocking_job<core::Json>(*env_->tasks, call_.responder, std::move(job), std::move(abnormal_end_text),
                                    [](const Responder& r, const core::Json& value) { r.resolve(value); });
}

void CommandContext::run_compact_job(std::function<std::expected<std::string, std::string>()> job,
                                     std::optional<std::string> abnormal_end_text) {
    // The job has already written the JSON, so the text is passed on without being parsed or
    // checked as JSON.
    answer_blocking_job<std::string>(*env_->tasks, call_.responder, std::move(job), std::move(abnormal_end_text),
                                     [](const Responder& r, std::string text) { r.resolve_compact(std::move(text)); });
}

void CommandContext::run_bytes_job(std::function<std::expected<std::string, std::string>()> job) {
    // Bytes replies skip the UTF-8 repair that the responder applies to text, so binary data
    // arrives unchanged.
    answer_blocking_job<std::string>(*env_->tasks, call_.responder, std::move(job), std::nullopt,
                                     [](const Responder& r, std::string bytes) { r.resolve_bytes(std::move(bytes)); });
}

void CommandContext::reject_code(std::string_view code) const {
    // The page gets an object to look into, not a bare string: code "busy" arrives as
    // {"error":"busy"}, where reject would send "busy".
    call_.responder.reject_value(core::Json::object({{"error", std::string(code)}}));
}

void CommandContext::answer_not_available() const {
    reject(core::fill("Command {} is not available in this build", {call_.name}));
}

}  // namespace veltrane::shell
