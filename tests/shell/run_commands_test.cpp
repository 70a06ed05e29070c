// Agent runs through veltrane-cmd, as the page drives them: start_run with
// a fake generic agent, the runtime-event stream and the trace, stop_run,
// the admission limits, a team started at once, and the end of input.
#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/json.hpp"
#include "core/text.hpp"
#include "support/test_support.hpp"

namespace veltrane::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using core::Json;
using testing::process_has_ended;
using testing::TempDir;

// The tests pass shell text as the prompt, and this agent carries it out, so each test writes its
// agent's behaviour inline.
const fs::path kAgent = fs::path(VELTRANE_TEST_DIR) / "runtime" / "scripted-agent";

// veltrane-cmd with the answers and runtime events it has written so far.
class RunSession {
public:
    RunSession() : cmd_({{"XDG_DATA_HOME", data_.path().string()}}) {}

    void send(const Json& request) { cmd_.send(core::write_json_compact(request)); }

    // Only sends the request and does not wait, so several runs can be under way before the first
    // answer is read. The argument "{prompt}" is where the script text is put in.
    void start_run(int id, const std::string& run_id, const std::string& member_id, const std::string& script) {
        const Json runtime = {{"id", "fake-agent"}, {"name", "Fake Agent"},       {"executable", kAgent.string()},
                              {"adapter", "generic"}, {"enabled", true},           {"args", {"{prompt}"}}};
        send({{"id", id},
              {"cmd", "start_run"},
              {"args",
               {{"request",
                 {{"taskId", "task-1"},
                  {"runId", run_id},
                  {"memberId", member_id},
                  {"runtime", runtime},
                  {"model", ""},
                  {"directory", work_.path().string()},
                  {"prompt", script}}}}}});
    }

    // The answer to request `id` (reads on until it comes).
    Json answer(int id) {
        // Answers and events share one output stream and may come in any order. Whatever is read
        // on the way is filed for later calls, and an answer already filed is returned without
        // reading. If the output ends or stalls, the string "no answer" makes the caller's
        // comparison fail.
        for (;;) {
            if (auto found = answers_.find(id); found != answers_.end()) return found->second;
            if (!read_one()) return Json("no answer");
        }
    }

    // The member's events so far, reading on until one of `kind` has come.
    std::vector<Json> events_until(const std::string& member_id, const std::string& kind) {
        // Returns the member's whole list and not just the part up to `kind`. If no such event
        // comes before reading fails, the caller gets what there is.
        for (;;) {
            for (const auto& event : events_[member_id]) {
                if (event["kind"] == kind) return events_[member_id];
            }
            if (!read_one()) return events_[member_id];
        }
    }

    // The trace holds one JSON object per line, in a file named after the member inside the run's
    // directory. Reading it back as the same list type lets a test compare it directly with the
    // streamed events.
    std::vector<Json> trace(const std::string& run_id, const std::string& member_id) const {
        std::istringstream lines(testing::read_file(data_.path() / "dev.veltrane.app" / "traces" / "task-1" / run_id /
                                                    (member_id + ".jsonl")));
        std::vector<Json> parsed;
        for (std::string line; std::getline(lines, line);) parsed.push_back(*core::parse_json(line));
        return parsed;
    }

    int finish() {
        // The exit status is taken first. The loop then files the lines still unread, so nothing
        // written during shutdown is lost to the maps.
        const int status = cmd_.finish();
        while (read_one()) {
        }
        return status;
    }
    const fs::path& work() const { return work_.path(); }
    fs::path data_dir() const { return data_.path() / "dev.veltrane.app"; }

private:
    bool read_one() {
        // The limit of 30 seconds holds for each line, so a silent program ends the wait instead
        // of hanging the test.
        auto line = cmd_.read_line(30s);
        if (!line) return false;
        if (line->contains("event")) {
            const Json& payload = (*line)["payload"];
            // Events are filed by member id alone. Two runs that use the same member id in one
            // session would share a list, so tests that read events keep the ids distinct.
            events_[payload["memberId"].get<std::string>()].push_back(payload);
        } else {
            // A refusal is wrapped in an object with "err", which keeps it apart from any plain
            // result. A successful command without a value gives null.
            answers_[(*line)["id"].get<int>()] = line->contains("ok") ? (*line)["ok"] : Json({{"err", (*line)["err"]}});
        }
        return true;
    }

    // The directories are declared before the session because its environment names one of them.
    // They are also destroyed after it, so the program does not lose its data directory while the
    // session still exists.
    TempDir data_, work_;
    testing::CmdSession cmd_;
    std::map<int, Json> answers_;
    std::map<std::string, std::vector<Json>> events_;
};

std::vector<std::pair<std::string, std::string>> kinds_and_texts(const std::vector<Json>& events) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& event : events) out.emplace_back(event["kind"], event["text"]);
    return out;
}

TEST(RunCommands, ATurnStreamsItsEventsAndWritesTheSameTrace) {
    RunSession session;
    // Output and error text travel through separate pipes, so their relative order is certain only
    // with a pause between them. The last piece has no newline and must still arrive.
    session.start_run(1, "run-1", "ok", "echo out; sleep 0.2; echo err >&2; sleep 0.2; printf more");
    session.start_run(2, "run-1", "bad", "echo trying; exit 3");
    EXPECT_EQ(session.answer(1), Json(nullptr));
    EXPECT_EQ(session.answer(2), Json(nullptr));

    const auto ok = session.events_until("ok", "completed");
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(kinds_and_texts(ok), (Pairs{{"started", "Fake Agent process started"},
                                          {"stdout", "out\n"},
                                          {"stderr", "err\n"},
                                          {"stdout", "more"},
                                          {"completed", "Runtime completed"}}));
    EXPECT_EQ(ok.back()["exitCode"], 0);
    // The exit code is missing from the first event altogether, not present as null.
    EXPECT_FALSE(ok.front().contains("exitCode"));
    EXPECT_EQ(session.trace("run-1", "ok"), ok);

    const auto bad = session.events_until("bad", "failed");
    EXPECT_EQ(bad.back()["text"], "Runtime exited with exit status: 3");
    EXPECT_EQ(bad.back()["exitCode"], 3);
    EXPECT_EQ(session.trace("run-1", "bad"), bad);
    EXPECT_EQ(session.finish(), 0);
}

TEST(RunCommands, ALinkOrPipePlantedOnTheTracePathFailsTheRunAndNothingIsWrittenOutside) {
    struct Case {
        const char* planted_at;  // below traces/task-1
        bool pipe;               // else a link to the outside
        const char* message;     // {} is the planted path
    };
    // The rows cover a link in place of the trace file, a link in place of the run's directory,
    // and a named pipe in place of the file. Each must be noticed before the agent starts.
    const Case cases[] = {
        {"run-1/m1.jsonl", false, "Cannot open data file: {} is a symbolic link (not followed)"},
        {"run-1", false, "Cannot create data directory: {} is a symbolic link (not followed)"},
        {"run-1/m1.jsonl", true, "Cannot open data file: {} is not a regular file"},
    };
    for (const auto& c : cases) {
        RunSession session;
        TempDir outside;
        // The target exists beforehand and is empty, so a link that was followed would leave
        // visible text in it.
        testing::write_file(outside.path() / "m1.jsonl", "");
        const fs::path planted = session.data_dir() / "traces" / "task-1" / c.planted_at;
        // Creates only the parent, because the planted path itself must still be free for the link
        // or pipe.
        fs::create_directories(planted.parent_path());
        // The extension tells the rows apart: "run-1/m1.jsonl" links to the outside file, "run-1"
        // to the outside directory.
        const fs::path target = fs::path(c.planted_at).has_extension() ? outside.path() / "m1.jsonl" : outside.path();
        ASSERT_EQ(c.pipe ? ::mkfifo(planted.c_str(), 0600) : ::symlink(target.c_str(), planted.c_str()), 0);

        session.start_run(1, "run-1", "m1", "touch ran; echo out");
        EXPECT_EQ(session.answer(1), Json({{"err", core::fill(c.message, {planted.string()})}})) << c.planted_at;
        EXPECT_EQ(session.finish(), 0);
        EXPECT_EQ(testing::read_file(outside.path() / "m1.jsonl"), "");
        // Exactly one entry, the file planted above, may be there, so a new file created through
        // the link would be noticed too.
        EXPECT_EQ(std::distance(fs::directory_iterator(outside.path()), fs::directory_iterator()), 1);
        EXPECT_FALSE(fs::exists(session.work() / "ran"));  // the agent never started
    }
}

TEST(RunCommands, StopRunStopsTheTurnAndItsWholeProcessGroup) {
    RunSession session;
    // Both process ids are written before "up" is printed. Waiting for the first stdout event
    // therefore guarantees that the two files can be read later. The background sleep is there to
    // show that a stop reaches more than the agent itself.
    session.start_run(1, "run-1", "m1", "sleep 60 & echo $! > child; echo $$ > agent; echo up; wait");
    EXPECT_EQ(session.answer(1), Json(nullptr));
    session.events_until("m1", "stdout");

    session.send({{"id", 2}, {"cmd", "active_runtime_turns"}});
    EXPECT_EQ(session.answer(2), Json::parse(R"([{"runId":"run-1","memberId":"m1","stopping":false}])"));
    // A generic agent takes no permission answers. The refusal leaves the turn running, as the
    // stop below still finds it.
    session.send({{"id", 3},
                  {"cmd", "respond_runtime_permission"},
                  {"args", {{"runId", "run-1"}, {"memberId", "m1"}, {"requestId", "r1"}, {"optionId", nullptr}}}});
    EXPECT_EQ(session.answer(3), Json({{"err", "This runtime does not support permission responses"}}));

    // A null member means every turn of the run.
    session.send({{"id", 4}, {"cmd", "stop_run"}, {"args", {{"runId", "run-1"}, {"memberId", nullptr}}}});
    EXPECT_EQ(session.answer(4), Json(nullptr));
    const auto events = session.events_until("m1", "stopped");
    EXPECT_EQ(events.back()["text"], "Runtime stopped");
    EXPECT_TRUE(process_has_ended(testing::read_pid_file(session.work() / "agent")));
    EXPECT_TRUE(process_has_ended(testing::read_pid_file(session.work() / "child")));

    // The runner removes the turn right after its last event.
    Json listed;
    // Each poll uses a new id, because answer() would return the filed reply for an id it has
    // already seen. The up to 200 polls are 10 ms apart.
    for (int id = 100; id < 300 && listed != Json::array(); ++id) {
        std::this_thread::sleep_for(10ms);
        session.send({{"id", id}, {"cmd", "active_runtime_turns"}});
        listed = session.answer(id);
    }
    EXPECT_EQ(listed, Json::array());
    // The dot makes the member id invalid, and this is reported although the run has no turns
    // left.
    session.send({{"id", 6}, {"cmd", "stop_run"}, {"args", {{"runId", "run-1"}, {"memberId", "m.1"}}}});
    EXPECT_EQ(session.answer(6), Json({{"err", "Invalid task, run or member identifier"}}));
    EXPECT_EQ(session.finish(), 0);
}

TEST(RunCommands, AReloadedPageFindsTheLiveTurnsByRunThenMemberAsBytes) {
    RunSession session;
    // The start order differs from the expected listing, so a list kept in order of arrival would
    // fail.
    const std::vector<std::pair<std::string, std::string>> started = {
        {"b", "m1"}, {"a", "m2"}, {"ab", "m"}, {"a", "m10"}, {"a", "M"}, {"a", "m_"}, {"a-b", "m"}};
    int id = 1;
    for (const auto& [run, member] : started) session.start_run(id++, run, member, "echo up; sleep 60");
    // After seven starts id is 8, so this waits for answers 1 to 7 and all turns are registered
    // before the listing is requested.
    for (int i = 1; i < id; ++i) EXPECT_EQ(session.answer(i), Json(nullptr)) << i;

    // What a freshly loaded page asks first.
    session.send({{"id", 50}, {"cmd", "active_runtime_turns"}});
    const Json listed = session.answer(50);
    std::vector<std::pair<std::string, std::string>> order;
    for (const auto& turn : listed) {
        order.emplace_back(turn["runId"], turn["memberId"]);
        EXPECT_EQ(turn["stopping"], false);
        EXPECT_EQ(turn.size(), 3u);
    }
    // Run ids are compared first, then member ids, byte by byte. "M" precedes "m10", "m10"
    // precedes "m2" because '1' is below '2', and '_' comes after the digits. Run "a" precedes
    // "a-b" because it is a prefix of it. Sorting by a joined "run:member" text would differ,
    // since '-' is below ':' and would put "a-b" first.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"a", "M"}, {"a", "m10"}, {"a", "m2"}, {"a", "m_"}, {"a-b", "m"}, {"ab", "m"}, {"b", "m1"}};
    EXPECT_EQ(order, expected);
    EXPECT_EQ(session.finish(), 0);
}

TEST(RunCommands, ATeamStartsAtOnceUpToTheLimitOfSixteenTurns) {
    RunSession session;
    const std::string waits = "echo up; sleep 60";
    // The page starts a run's members concurrently: all of them start.
    for (int i = 1; i <= 3; ++i) session.start_run(i, "team", "m" + std::to_string(i), waits);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(session.answer(i), Json(nullptr)) << "member " << i;

    // Thirteen more turns join the three above and reach the limit of 16. The numbering goes on
    // from 4, so the members' event lists stay separate.
    for (int i = 4; i <= 16; ++i) session.start_run(i, "crowd", "m" + std::to_string(i), waits);
    for (int i = 4; i <= 16; ++i) EXPECT_EQ(session.answer(i), Json(nullptr)) << "member " << i;
    // All 16 places are taken for both of these requests. The repeated member still gets the
    // message about its own turn, so that check comes before the limit.
    session.start_run(17, "team", "m1", waits);
    session.start_run(18, "crowd", "m17", waits);
    EXPECT_EQ(session.answer(17), Json({{"err", "This member already has a pending or active turn"}}));
    EXPECT_EQ(session.answer(18), Json({{"err", "Maximum of 16 pending or active turns reached"}}));

    // Leaving out memberId works like null and stops all three members of the run, while the other
    // run goes on.
    session.send({{"id", 19}, {"cmd", "stop_run"}, {"args", {{"runId", "team"}}}});
    EXPECT_EQ(session.answer(19), Json(nullptr));
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(session.events_until("m" + std::to_string(i), "stopped").back()["kind"], "stopped");
    }
    session.start_run(20, "crowd", "m17", waits);  // room again
    EXPECT_EQ(session.answer(20), Json(nullptr));
    EXPECT_EQ(session.finish(), 0);  // the exit stops the rest
}

TEST(RunCommands, EndOfInputStopsTheAgentsThatEndOnSigterm) {
    RunSession session;
    session.start_run(1, "run-1", "m1", "echo $$ > agent; sleep 60 & echo $! > child; echo up; wait");
    EXPECT_EQ(session.answer(1), Json(nullptr));
    session.events_until("m1", "stdout");
    // The ids are read while the agent still runs, after its output has shown that both files are
    // written.
    const int agent = testing::read_pid_file(session.work() / "agent");
    const int child = testing::read_pid_file(session.work() / "child");

    // Ending the input is the only stop signal here, as no stop_run is sent. The program exits
    // with 0, and both the agent and its background child must be gone by then.
    EXPECT_EQ(session.finish(), 0);
    EXPECT_TRUE(process_has_ended(agent));
    EXPECT_TRUE(process_has_ended(child));
}

}  // namespace
}  // namespace veltrane::shell
