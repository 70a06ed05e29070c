/*
 * Checks where traces are stored and that the file and the event sink agree. Most tests open a
 * recorder in a temporary directory, record a few events, and compare the lines of
 * traces/t/r/m.jsonl with the texts the sink received, which must be the same JSON. Further tests
 * make appends fail, through a read-only descriptor or a full file system, record from several
 * threads at once, and pass events through a main thread queue.
 */
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "core/tasks.hpp"
#include "runtime/trace_file.hpp"
#include "runtime/start_request.hpp"
#include "runtime/trace_recorder.hpp"
#include "support/event_log.hpp"
#include "support/test_support.hpp"

namespace veltrane::runtime {
namespace {

using testing::read_file;
using testing::TempDir;

// Only the three identifiers vary. Nested objects are merged as well, so members not named here,
// such as the runtime's empty args, stay as in the base request.
StartRequest request_for(std::string task, std::string run, std::string member) {
    return testing::start_request(core::Json{
        {"taskId", std::move(task)},
        {"runId", std::move(run)},
        {"memberId", std::move(member)},
        {"runtime", {{"id", ""}, {"name", "Fake"}, {"executable", ""}, {"adapter", ""}, {"enabled", false}}},
        {"directory", ""},
        {"prompt", ""},
    });
}


// Returns the lines without their newlines: "a\nb\n" gives "a" and "b". For "a\nb" the test is
// marked as failed and only "a" is returned, because a trace must end with a complete line.
std::vector<std::string> file_lines(const std::filesystem::path& path) {
    const std::string content = read_file(path);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < content.size()) {
        const auto end = content.find('\n', start);
        if (end == std::string::npos) {
            ADD_FAILURE() << "unterminated line in " << path;
            break;
        }
        lines.push_back(content.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

TEST(TraceFilePath, ChecksIdentifiersThenCreatesThePrivateRunDirectory) {
    TempDir data;
    auto path = trace_file_path(data.path(), "task-1", "run_2", "member3");
    ASSERT_TRUE(path) << path.error();
    EXPECT_EQ(*path, data.path() / "traces" / "task-1" / "run_2" / "member3.jsonl");
    // Only the directories are made at this point; the file itself comes later, when a recorder
    // opens it.
    EXPECT_FALSE(std::filesystem::exists(*path));
    for (const auto* dir : {"traces", "traces/task-1", "traces/task-1/run_2"}) EXPECT_EQ(testing::file_mode(data.path() / dir), 0700u);

    // One bad identifier in each position: an empty task, a run with a separator and a member made
    // of dots.
    for (const auto& ids : std::vector<std::array<const char*, 3>>{{"", "r", "m"}, {"t", "r/x", "m"}, {"t", "r", ".."}}) {
        EXPECT_EQ(trace_file_path(data.path(), ids[0], ids[1], ids[2]).error(), "Invalid task, run or member identifier");
    }
    // A plain file stands where the data directory should be, so creating directories below it
    // fails with ENOTDIR, error 20 on Linux.
    testing::write_file(data.path() / "blocked", "");
    EXPECT_EQ(trace_file_path(data.path() / "blocked", "t", "r", "m").error(),
              "Cannot create data directory: Not a directory (os error 20)");
}

TEST(TraceRecorder, AppendsOneLinePerEventThenEmitsTheSameText) {
    TempDir data;
    veltrane::testing::EventLog sink;
    auto recorder = TraceRecorder::open(data.path(), request_for("t", "r", "m"), sink.sink());
    ASSERT_TRUE(recorder) << recorder.error();
    (*recorder)->append_trace_event(RuntimeEventKind::started, "Started Fake");
    (*recorder)->record_output_text(RuntimeEventKind::stdout_, "out\n");
    (*recorder)->record_output_text(RuntimeEventKind::stderr_, "");  // no event at all
    (*recorder)->record_output_text(RuntimeEventKind::stderr_, "bad \xff\xfe byte");
    (*recorder)->append_trace_event(RuntimeEventKind::completed, "done", 0);
    EXPECT_FALSE((*recorder)->trace_failed());

    const auto path = data.path() / "traces/t/r/m.jsonl";
    EXPECT_EQ(testing::file_mode(path), 0600u);
    const auto lines = file_lines(path);
    EXPECT_EQ(lines, sink.texts());
    // Five calls but four events, since the empty stderr text makes none. The text with bad bytes
    // is therefore at index 2 and the completed event at index 3.
    ASSERT_EQ(sink.events().size(), 4u);
    // The text handed over with each event is that event's own JSON.
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(core::runtime_event_to_json(sink.events()[i]), lines[i]);
    // Each of the two invalid bytes becomes a replacement character of its own, the three bytes ef
    // bf bd, so the event stays valid UTF-8 and can be written as JSON.
    EXPECT_EQ(sink.events()[2].text, "bad \xef\xbf\xbd\xef\xbf\xbd byte");
    EXPECT_EQ(sink.events()[3].exit_code, 0);
    for (const auto& event : sink.events()) {
        // Ids and timestamps differ from run to run, so only their lengths are compared.
        EXPECT_EQ(event.id.size(), 36u);
        EXPECT_EQ(event.timestamp.size(), 24u);
        EXPECT_EQ(event.task_id + event.run_id + event.member_id, "trm");
    }
    EXPECT_NE(sink.events()[0].id, sink.events()[1].id);
}

TEST(TraceRecorder, ALaterTurnOfTheSameMemberAppendsBelow) {
    TempDir data;
    veltrane::testing::EventLog sink;
    // The recorder of the first pass is destroyed before the second one opens the same file. An
    // open that truncated the file would leave only "second turn".
    for (const char* text : {"first turn", "second turn"}) {
        auto recorder = TraceRecorder::open(data.path(), request_for("t", "r", "m"), sink.sink());
        ASSERT_TRUE(recorder);
        (*recorder)->append_trace_event(RuntimeEventKind::started, text);
    }
    EXPECT_EQ(file_lines(data.path() / "traces/t/r/m.jsonl"), sink.texts());
    EXPECT_EQ(sink.events().size(), 2u);
}

TEST(TraceRecorder, AFailedAppendIsEmittedAnywayAndMarksTheTrace) {
    TempDir data;
    const auto path = data.path() / "trace.jsonl";
    // The file must exist already, because O_RDONLY without O_CREAT does not create it.
    testing::write_file(path, "");
    veltrane::testing::EventLog sink;
    // A descriptor that cannot be written to: every append fails.
    TraceRecorder recorder(request_for("t", "r", "m"), sink.sink(), core::UniqueFd(::open(path.c_str(), O_RDONLY)));
    recorder.append_trace_event(RuntimeEventKind::stdout_, "lost");
    EXPECT_TRUE(recorder.trace_failed());
    recorder.append_trace_event(RuntimeEventKind::failed, "Runtime stopped because its trace could not be saved");
    // The mark stays set for the rest of the recorder's life here, and the later event is still
    // handed to the sink.
    EXPECT_TRUE(recorder.trace_failed());
    EXPECT_EQ(sink.events().size(), 2u);
    EXPECT_EQ(read_file(path), "");
}

// A small file system of its own, so the disk really runs full.
class FullFileSystem : public ::testing::Test {
protected:
    void SetUp() override {
        // Mounting needs privileges, so the test is skipped where it is refused. The 64k limit
        // makes the disk run full after a few events.
        if (::mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, "size=64k,mode=0700") != 0) {
            GTEST_SKIP() << "cannot mount a tmpfs here (needs root): " << std::strerror(errno);
        }
        mounted_ = true;
    }
    void TearDown() override {
        // TearDown also runs after a skipped SetUp, hence the flag. The mount has to go before
        // dir_ is destroyed, and MNT_DETACH allows that even if a file in it is still open.
        if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
    }
    TempDir dir_;
    bool mounted_ = false;
};

TEST_F(FullFileSystem, KeepsOnlyCompleteLinesAndStillEmits) {
    veltrane::testing::EventLog sink;
    auto recorder = TraceRecorder::open(dir_.path(), request_for("t", "r", "m"), sink.sink());
    ASSERT_TRUE(recorder) << recorder.error();
    const std::string chunk(7000, 'x');  // lines that straddle page boundaries, so the last write is short
    int appended = 0;
    // Nine chunks of 7000 bytes take 63000 of the 65536 bytes and a tenth cannot fit, so the limit
    // of 100 only keeps a broken recorder from looping forever.
    while (!(*recorder)->trace_failed() && appended < 100) {
        (*recorder)->record_output_text(RuntimeEventKind::stdout_, chunk);
        // Counts the append that failed too. If the eighth fails, appended is 8 and the sink holds
        // 9 texts with the final event.
        ++appended;
    }
    ASSERT_TRUE((*recorder)->trace_failed());
    (*recorder)->append_trace_event(RuntimeEventKind::failed, "Runtime stopped because its trace could not be saved");

    const auto emitted = sink.texts();
    ASSERT_EQ(emitted.size(), static_cast<std::size_t>(appended) + 1);
    // The line that did not fit was cut away whole, which freed its space:
    // the final event stands on a line of its own, not glued to a fragment.
    const auto lines = file_lines(dir_.path() / "traces/t/r/m.jsonl");
    // One text is lost and one added: with appended at 8, seven whole chunk lines and the final
    // event make 8 lines.
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(appended));
    // Stops before index appended - 1, which in emitted is the text that never reached the file.
    for (int i = 0; i + 1 < appended; ++i) EXPECT_EQ(lines[i], emitted[i]) << "line " << i + 1;
    EXPECT_EQ(lines.back(), emitted.back());
}

TEST(TraceRecorder, ConcurrentRecordersKeepLinesWholeAndOutputInOrder) {
    TempDir data;
    veltrane::testing::EventLog sink;
    auto recorder = TraceRecorder::open(data.path(), request_for("t", "r", "m"), sink.sink());
    ASSERT_TRUE(recorder);
    constexpr int kThreads = 6;
    constexpr int kEvents = 60;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEvents; ++i) {
                // Thread and index make each text unique, so a lost or repeated line shows up in
                // the comparisons below.
                const std::string text = std::to_string(t) + ":" + std::to_string(i) + "\n";
                // Indexes 0, 3, 6 and so on take the other recording path: each thread makes 20
                // such events and 40 of output.
                if (i % 3 == 0) {
                    (*recorder)->append_trace_event(RuntimeEventKind::stderr_, text);
                } else {
                    (*recorder)->record_output_text(RuntimeEventKind::stdout_, text);
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_FALSE((*recorder)->trace_failed());

    const auto lines = file_lines(data.path() / "traces/t/r/m.jsonl");
    const auto emitted = sink.texts();
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kEvents));
    ASSERT_EQ(emitted.size(), lines.size());
    // Output records reach the file and the page in one order; others may cross.
    auto only_output = [](const std::vector<std::string>& texts) {
        std::vector<std::string> out;
        for (const auto& text : texts) {
            // Matches the serialized kind, which relies on compact JSON without spaces around the
            // colon.
            if (text.find(R"("kind":"stdout")") != std::string::npos) out.push_back(text);
        }
        return out;
    };
    // The threads interleave differently on each run, so the two sequences are compared with each
    // other and not with a fixed order.
    EXPECT_EQ(only_output(lines), only_output(emitted));
    // Sorting sets the order aside: every event must be in both places the same number of times,
    // whichever way it was recorded.
    auto sorted_lines = lines;
    auto sorted_emitted = emitted;
    std::sort(sorted_lines.begin(), sorted_lines.end());
    std::sort(sorted_emitted.begin(), sorted_emitted.end());
    EXPECT_EQ(sorted_lines, sorted_emitted);
}

TEST(RuntimeEventSink, QueuesTheEventTextWithoutWaitingForTheMainThread) {
    TempDir data;
    core::MainThreadQueue main_queue;
    std::vector<std::pair<std::string, std::string>> delivered;
    auto sink = make_runtime_event_sink([&](std::string_view name, std::string payload) {
        // The name is copied into the task, because a view may no longer be valid when the queue
        // runs it later.
        main_queue.post([&delivered, name = std::string(name), payload = std::move(payload)] {
            delivered.emplace_back(name, payload);
        });
    });
    auto recorder = TraceRecorder::open(data.path(), request_for("t", "r", "m"), sink);
    ASSERT_TRUE(recorder);
    // Recorded from another thread while the main thread runs nothing.
    std::thread([&] {
        (*recorder)->append_trace_event(RuntimeEventKind::started, "a");
        (*recorder)->record_output_text(RuntimeEventKind::stdout_, "b");
    }).join();
    // Both events are recorded by now, yet nothing is delivered: the callback only posts, and the
    // tasks wait until run_pending is called on this thread.
    EXPECT_TRUE(delivered.empty());
    EXPECT_EQ(main_queue.run_pending(), 2u);
    const auto lines = file_lines(data.path() / "traces/t/r/m.jsonl");
    ASSERT_EQ(delivered.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(delivered[i].first, "runtime-event");
        // The payload is the very text of the trace line, in the order of recording.
        EXPECT_EQ(delivered[i].second, lines[i]);
    }
}

}  // namespace
}  // namespace veltrane::runtime
