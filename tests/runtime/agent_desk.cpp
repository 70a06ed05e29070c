/*
 * Drives a program under test over lines of JSON, as its user interface would, and lets tests wait
 * for what comes back. Commands go out through call, which waits for the answer with the same id.
 * Answers and runtime events arrive mixed, so wait_for keeps each line it reads in lines_ and
 * searches that record before reading more. The waiting lookups all rest on it, while outputs and
 * event_kinds only look through what has been kept.
 */
#include "runtime/agent_desk.hpp"

namespace veltrane::testing {

using core::Json;
using namespace std::chrono_literals;

namespace {

bool is_runtime_event_of(const Json& line, const std::string& run, const std::string& member) {
    // This check comes first, since answers to commands have no payload to look into.
    if (line.value("event", "") != "runtime-event") return false;
    const Json& payload = line["payload"];
    return payload["runId"] == run && payload["memberId"] == member;
}

// A stdout event carries one output line of the agent.
std::optional<Json> parsed_output(const Json& payload) {
    // Other kinds of event and output that is not JSON both give nothing, so callers simply pass
    // over them.
    if (payload["kind"] != "stdout") return std::nullopt;
    auto parsed = core::parse_json(payload["text"].get<std::string>());
    if (!parsed) return std::nullopt;
    return std::move(*parsed);
}

}  // namespace

AgentDesk::AgentDesk(std::map<std::string, std::string> env, const std::string& program,
                     std::chrono::seconds patience)
    : patience_(patience) {
    // Replaces a value the caller may have passed, so the program keeps its data in this desk's
    // own folder. It has to be set before the session starts with this environment.
    env["XDG_DATA_HOME"] = data_.path().string();
    session_.emplace(env, program);
}

AgentDesk::~AgentDesk() {
    if (session_) session_->finish();
}

int AgentDesk::finish(int signal_number) {
    // Zero means an ordinary finish without a signal.
    const int status = signal_number == 0 ? session_->finish() : session_->end_with_signal(signal_number);
    while (auto line = session_->read_line(patience_)) lines_.push_back(std::move(*line));
    return status;
}

Json AgentDesk::request(const std::string& run, const std::string& member, const std::string& prompt,
                        const Json& runtime) const {
    return Json{{"taskId", "t1"},           {"runId", run},
                {"memberId", member},       {"runtime", runtime},
                {"model", ""},              {"directory", work_.path().string()},
                {"prompt", prompt}};
}

Json AgentDesk::call(const std::string& cmd, const Json& args) {
    const int id = next_id_++;
    session_->send(core::write_json_compact(Json{{"id", id}, {"cmd", cmd}, {"args", args}}));
    // A line without an id reads as 0 and so does not match a nonzero id. Events that arrive
    // before the answer stay in lines_ for later lookups.
    const Json* answer = wait_for([id](const Json& line) { return line.value("id", 0) == id; });
    // A missing answer takes the form of an error, so error_of returns it as text like a refusal.
    return answer ? *answer : Json{{"err", "no answer"}};
}

std::string AgentDesk::error_of(const std::string& cmd, const Json& args) {
    const Json answer = call(cmd, args);
    return answer.contains("err") ? answer["err"].get<std::string>() : "ok";
}

void AgentDesk::start(const Json& request) { EXPECT_EQ(error_of("start_run", Json{{"request", request}}), "ok"); }

std::string AgentDesk::steer(const std::string& run, const std::string& member, const std::string& input) {
    return error_of("steer_run", Json{{"runId", run}, {"memberId", member}, {"prompt", input}});
}

std::string AgentDesk::respond(const std::string& run, const std::string& member, const std::string& request_id,
                               const Json& option) {
    Json args{{"runId", run}, {"memberId", member}, {"requestId", request_id}};
    // A null option leaves the key out instead of sending a JSON null.
    if (!option.is_null()) args["optionId"] = option;
    return error_of("respond_runtime_permission", args);
}

// Searches from the oldest kept line, so asking twice for the same thing returns the same first
// match, not a later event.
const Json* AgentDesk::event(const std::string& run, const std::string& member,
                             const std::function<bool(const Json&)>& matches) {
    return wait_for(
        [&](const Json& line) { return is_runtime_event_of(line, run, member) && matches(line["payload"]); });
}

std::string AgentDesk::event_text(const std::string& run, const std::string& member, const std::string& kind) {
    const Json* found = event(run, member, [&](const Json& payload) { return payload["kind"] == kind; });
    return found ? (*found)["payload"]["text"].get<std::string>() : "(none)";
}

// Waits for the first of the three kinds that end a run and joins kind and text, as in "failed:
// reason".
std::string AgentDesk::outcome(const std::string& run, const std::string& member) {
    const Json* found = event(run, member, [](const Json& payload) {
        return payload["kind"] == "completed" || payload["kind"] == "failed" || payload["kind"] == "stopped";
    });
    return found ? (*found)["payload"]["kind"].get<std::string>() + ": " + (*found)["payload"]["text"].get<std::string>()
                 : "(none)";
}

// Not suited to proving that a text is absent: without a match it waits out the patience, and
// wait_for records a test failure.
bool AgentDesk::output_has(const std::string& run, const std::string& member, const std::string& text) {
    return event(run, member, [&](const Json& payload) {
               return payload["kind"] == "stdout" && payload["text"].get<std::string>().find(text) != std::string::npos;
           }) != nullptr;
}

std::optional<Json> AgentDesk::output_of_type(const std::string& run, const std::string& member,
                                              const std::string& type) {
    const Json* found = event(run, member, [&](const Json& payload) {
        const auto line = parsed_output(payload);
        return line && line->is_object() && line->value("type", "") == type;
    });
    if (!found) return std::nullopt;
    // Parsed a second time because event hands back the whole line, not the value its condition
    // parsed.
    return parsed_output((*found)["payload"]);
}

// Reads nothing new, so output that has not been waited for or drained by finish is not in the
// result.
std::vector<Json> AgentDesk::outputs(const std::string& run, const std::string& member) const {
    std::vector<Json> found;
    for (const Json& line : lines_) {
        if (!is_runtime_event_of(line, run, member)) continue;
        if (auto output = parsed_output(line["payload"])) found.push_back(std::move(*output));
    }
    return found;
}

std::vector<std::string> AgentDesk::event_kinds(const std::string& run, const std::string& member) const {
    std::vector<std::string> kinds;
    for (const Json& line : lines_) {
        if (is_runtime_event_of(line, run, member)) kinds.push_back(line["payload"]["kind"]);
    }
    return kinds;
}

const Json* AgentDesk::wait_for(const std::function<bool(const Json&)>& matches) {
    for (const Json& line : lines_) {
        if (matches(line)) return &line;
    }
    const auto deadline = std::chrono::steady_clock::now() + patience_;
    while (std::chrono::steady_clock::now() < deadline) {
        // Short reads let the loop look at the deadline again; a read that brings nothing is not
        // yet a failure.
        auto line = session_->read_line(100ms);
        if (!line) continue;
        lines_.push_back(std::move(*line));
        // Only the newest line needs testing, as the earlier ones were searched above or on
        // previous rounds.
        if (matches(lines_.back())) return &lines_.back();
    }
    ADD_FAILURE() << "no such line came";
    return nullptr;
}

}  // namespace veltrane::testing
