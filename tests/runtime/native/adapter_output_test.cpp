// The output machinery shared by the long-lived agent adapters: emit_line,
// the `runtime.` lines, the capped line reader, the agent's input and the
// reader threads.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

#include "core/process/pipe_io.hpp"
#include "runtime/native/agent_input.hpp"
#include "runtime/native/agent_output_reader.hpp"
#include "runtime/native/output_line.hpp"
#include "runtime/reader_thread.hpp"
#include "runtime/native/runtime_lines.hpp"
#include "runtime/native/native_test_support.hpp"

namespace veltrane::runtime {
namespace {

using core::Json;
using testing::RecordedTurn;
using namespace std::chrono_literals;

// Each end owns its descriptor, so moving one out hands over the duty to close it, and resetting
// one makes that side of the stream go away. O_CLOEXEC keeps both ends out of programs the process
// starts, where a leftover copy of the write end would hold back the end of stream.
struct Pipe {
    core::UniqueFd read_end, write_end;
    Pipe() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        read_end.reset(fds[0]);
        write_end.reset(fds[1]);
    }
};

// Gives one text per event, not per line, so a line cut into several events shows up as several
// entries.
std::vector<std::string> event_texts(const RecordedTurn& turn) {
    std::vector<std::string> texts;
    for (const auto& event : turn.events()) texts.push_back(event.text);
    return texts;
}

// A JSON string value whose compact line (quotes and newline included) is `line_bytes` long.
Json string_of_line_length(std::size_t line_bytes, std::string_view tail = "") {
    // The 3 is two quotes and the newline. For 4099 with a three-byte tail, 4093 letters are
    // written: 4093 + 3 + 3 = 4099. The tail must need no JSON escaping, and line_bytes must be at
    // least 3 plus its size, or the unsigned subtraction wraps.
    return Json(std::string(line_bytes - 3 - tail.size(), 'a') + std::string(tail));
}

// The limit is 4096 bytes per event. Where it falls inside a UTF-8 character, the cut moves back
// to the start of that character.
TEST(SplitOutputEvents, CutsAtTheLimitWithoutSplittingACharacter) {
    const std::string euro = "\xE2\x82\xAC";
    struct Case {
        std::string name;
        std::string bytes;
        std::vector<std::size_t> sizes;
    };
    // With 4095 letters the first byte of the euro sign would still fit, but the other two would
    // not, so the first piece stops at 4095 and the second holds 3 + 1 bytes. With 4093 letters
    // the sign ends exactly at 4096 and stays. A run of 0x80 has no character start to move back
    // to, so it is cut at 4096, leaving 904 of 5000.
    const std::vector<Case> cases = {
        {"one event up to the limit", std::string(4095, 'a') + "\n", {4096}},
        {"newline alone in the second", std::string(4096, 'a') + "\n", {4096, 1}},
        {"character starting at 4095 moves on", std::string(4095, 'a') + euro + "\n", {4095, 4}},
        {"character ending at 4096 stays", std::string(4093, 'a') + euro + "\n", {4096, 1}},
        {"no UTF-8 at all is cut at the limit", std::string(5000, '\x80'), {4096, 904}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        const auto pieces = split_output_events(c.bytes);
        std::vector<std::size_t> sizes;
        std::string joined;
        for (auto piece : pieces) {
            sizes.push_back(piece.size());
            joined += piece;
        }
        EXPECT_EQ(sizes, c.sizes) << c.name;
        // The sizes alone would not notice bytes that were swapped or replaced; joining the pieces
        // proves that the text comes through unchanged.
        EXPECT_EQ(joined, c.bytes) << c.name;
    }
}

// Keys come out sorted at both levels of nesting, whatever order the object was built in, so the
// emitted text can be compared byte for byte.
TEST(EmitLine, WritesSortedCompactJsonAsStdoutEventsThatJoinBackToTheLine) {
    RecordedTurn turn;
    emit_line(*turn.recorder, Json{{"type", "x"}, {"b", 1}, {"a", Json{{"z", true}, {"y", nullptr}}}});
    emit_line(*turn.recorder, string_of_line_length(4099, "\xE2\x82\xAC"));
    const auto events = turn.events();
    // The short object is one event. The 4099-byte string is two: 4094 bytes (a quote and 4093
    // letters), then 5 (the euro sign, the closing quote and the newline).
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].text, "{\"a\":{\"y\":null,\"z\":true},\"b\":1,\"type\":\"x\"}\n");
    EXPECT_EQ(events[1].text.size(), 4094u);  // the euro sign would straddle the limit
    for (const auto& event : events) EXPECT_EQ(event.kind, RuntimeEventKind::stdout_);
    // Three events are still two lines: the newline ends a line, not the end of an event.
    EXPECT_EQ(turn.output_lines().size(), 2u);
}

// A route can be pointed at another turn while turn_active is true. Once the flag is false,
// route_to_turn refuses and returns false.
TEST(EmitLine, FollowsTheRouteToTheCurrentTurn) {
    RecordedTurn first, second;
    TurnRoute route = new_turn_route(first.turn);
    emit_line(route, Json{{"n", 1}});
    EXPECT_TRUE(route_to_turn(route, second.turn));
    route.turn_active->store(false);
    EXPECT_FALSE(route_to_turn(route, second.turn));
    // The flag bars rerouting, not output: this line is still expected at the turn the route last
    // pointed to.
    emit_line(route, Json{{"n", 2}});
    EXPECT_EQ(event_texts(first), std::vector<std::string>{"{\"n\":1}\n"});
    EXPECT_EQ(event_texts(second), std::vector<std::string>{"{\"n\":2}\n"});
}

// Lines of several events, emitted by several threads at once, each stay whole.
TEST(EmitLine, LinesOfConcurrentThreadsNeverInterleave) {
    RecordedTurn turn;
    TurnRoute route = new_turn_route(turn.turn);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value because the loop goes on changing t. The route is
        // shared by reference, which holds because the threads are joined before it goes out of
        // scope.
        threads.emplace_back([&route, t] {
            // 9000 letters exceed two events of 4096 bytes, so every line takes three events and
            // gives other threads two gaps to slip into.
            for (int i = 0; i < 8; ++i) emit_line(route, Json{{"thread", t}, {"text", std::string(9000, 'a' + t)}});
        });
    }
    for (auto& thread : threads) thread.join();
    const auto lines = turn.output_lines();
    // Four threads with eight lines each make 32. A line torn by another thread would upset this
    // count, the parsing or the text check below.
    ASSERT_EQ(lines.size(), 32u);
    for (const auto& line : lines) {
        // The letter follows from the thread number, 'a' for 0 up to 'd' for 3, so a piece from
        // another thread would show as a foreign letter.
        const int t = line["thread"].get<int>();
        EXPECT_EQ(line["text"], std::string(9000, 'a' + t));
    }
}

// The tool call id is never set here, and the expected line then has no toolCallId key at all, in
// contrast to pi_style_request.
Json codex_style_request() {
    PermissionToolCall call;
    call.title = "ls";
    call.kind = "exec";
    call.raw_input = Json{{"a", 1}};
    PermissionRequest request;
    request.request_id = "q";
    request.tool_call = call.to_json();
    request.options = {PermissionOption{"accept", "Allow this time", std::string(kAllowOnce)}.to_json(),
                       PermissionOption{"decline", "Deny", std::string(kRejectOnce)}.to_json()};
    return request.to_json();
}

// Setting the id to nullptr is not the same as leaving it unset: the line carries an explicit
// null. The untouched title and raw input are also written as null, the untouched kind is left
// out, and the options become an empty array.
Json pi_style_request() {
    PermissionToolCall call;
    call.tool_call_id = nullptr;
    PermissionRequest request;
    request.request_id = "7";
    request.tool_call = call.to_json();
    request.source = "pi-extension-confirm";
    return request.to_json();
}

// Whole lines are compared, so a key that is null and a key that is missing count as different. A
// cancelled request and one answered without an option both have a null optionId and differ by the
// cancelled key; sessionApproved appears when the third argument is true and is absent when it is
// not given.
TEST(RuntimeLines, HaveTheirFixedForms) {
    const std::vector<std::pair<Json, std::string>> cases = {
        {RuntimeCapabilities{false, true, true}.to_json(),
         R"({"approvals":true,"followUp":true,"steer":false,"type":"runtime.capabilities"})"},
        {permission_cancelled_line("r1"),
         R"({"cancelled":true,"optionId":null,"requestId":"r1","type":"runtime.permission_resolved"})"},
        {permission_answered_line("r1", std::nullopt),
         R"({"optionId":null,"requestId":"r1","type":"runtime.permission_resolved"})"},
        {permission_answered_line("r1", "allow", true),
         R"({"optionId":"allow","requestId":"r1","sessionApproved":true,"type":"runtime.permission_resolved"})"},
        {permission_automatic_line("r1", "ok", Json{{"title", "t"}}),
         R"({"automatic":true,"optionId":"ok","requestId":"r1","toolCall":{"title":"t"},"type":"runtime.permission_resolved"})"},
        {permission_auto_denied_line("r1", "restricted-session"),
         R"({"automatic":true,"optionId":"reject_once","reason":"restricted-session","requestId":"r1","type":"runtime.permission_resolved"})"},
        {codex_style_request(),
         R"({"options":[{"kind":"allow_once","name":"Allow this time","optionId":"accept"},)"
         R"({"kind":"reject_once","name":"Deny","optionId":"decline"}],"requestId":"q",)"
         R"("toolCall":{"kind":"exec","rawInput":{"a":1},"title":"ls"},"type":"runtime.permission_requested"})"},
        {pi_style_request(),
         R"({"options":[],"requestId":"7","source":"pi-extension-confirm",)"
         R"("toolCall":{"rawInput":null,"title":null,"toolCallId":null},"type":"runtime.permission_requested"})"},
        {input_submitted_line(), R"({"behavior":"followUp","type":"runtime.input_submitted"})"},
        {input_accepted_line("more"), R"({"mode":"steer","text":"more","type":"runtime.input_accepted"})"},
        {input_queued_line(), R"({"behavior":"steer","type":"runtime.input_queued"})"},
        {control_failed_line(std::nullopt), R"({"message":null,"type":"runtime.control_failed"})"},
        {interaction_unsupported_line("select", Json("d1")),
         R"({"message":"This extension dialog is not supported by Veltrane and was cancelled","method":"select",)"
         R"("requestId":"d1","type":"runtime.interaction_unsupported"})"},
        {session_ready_line("s1", Json("p/m"), nullptr),
         R"({"model":"p/m","reasoningEffort":null,"sessionId":"s1","type":"runtime.session_ready"})"},
        {workspace_context_line("/w", {"/a", "/b"}),
         R"({"additionalDirectories":["/a","/b"],"primaryDirectory":"/w","type":"runtime.workspace_context"})"},
    };
    // The compact writer sorts the keys, so the expected texts list them alphabetically rather
    // than in the order the builders set them.
    for (const auto& [value, text] : cases) EXPECT_EQ(core::write_json_compact(value), text);
}

// The four texts differ from one another so that a test can tell from the returned string which
// ending the reader took.
const AgentReaderMessages kMessages{"read error", "end of stream", "too long", "invalid json"};

// The ending is what read_agent_output returned: one of the texts in kMessages, or the error that
// the dispatch callback gave.
struct ReaderRun {
    std::vector<Json> dispatched;
    std::string ended_with;
};

// Feeds `input` to the reader from another thread and collects what it dispatched.
ReaderRun read_all(std::string input, BlankLines blank_lines, std::optional<int> fail_at = std::nullopt) {
    Pipe pipe;
    // Writing needs its own thread because an input of 4 MiB does not fit in a pipe and would
    // block before reading began. The closure owns the write end, so the end of the thread closes
    // it and gives the reader its end of stream. The result is ignored since a reader that stops
    // early may leave input unread.
    std::thread writer([fd = std::move(pipe.write_end), input = std::move(input)]() mutable {
        (void)core::write_all(fd.get(), input, core::WaitLimit::after(20s));
    });
    ReaderRun run;
    // This drain is never begun, so a run ends by the stream's end, a bad line or a failed
    // dispatch.
    core::OutputDrain drain;
    run.ended_with = read_agent_output(
        std::move(pipe.read_end), kMessages, blank_lines,
        [&](Json value) -> std::expected<void, std::string> {
            // The count is of values already accepted: with fail_at 1 the first value is kept and
            // the second is refused without being recorded.
            if (fail_at && static_cast<int>(run.dispatched.size()) == *fail_at) return std::unexpected("dispatch failed");
            run.dispatched.push_back(std::move(value));
            return {};
        },
        drain);
    writer.join();
    return run;
}

TEST(AgentOutputReader, EndsWithTheRightMessage) {
    struct Case {
        std::string name;
        std::string input;
        BlankLines blank_lines;
        std::size_t dispatched;
        std::string ended_with;
    };
    // A last line without a newline is still parsed when the stream ends, and spaces around its
    // value do no harm. Under skip, a line of spaces, tabs, carriage returns and form feeds counts
    // as blank; a vertical tab does not and reaches the parser. Under parse, a blank line fails
    // like other invalid JSON, after the values before it were dispatched.
    const std::vector<Case> cases = {
        {"end of stream", "{\"a\":1}\n[2]\n", BlankLines::parse, 2, "end of stream"},
        {"last line without newline", "1\n 2 ", BlankLines::parse, 2, "end of stream"},
        {"blank line skipped", "1\n \t\r\f\n2\n", BlankLines::skip, 2, "end of stream"},
        {"blank line parsed fails", "1\n \n2\n", BlankLines::parse, 1, "invalid json"},
        {"vertical tab is not blank", "1\n\v\n2\n", BlankLines::skip, 1, "invalid json"},
        {"invalid json", "{\"a\":\n", BlankLines::skip, 0, "invalid json"},
        {"two values on a line", "1 2\n", BlankLines::skip, 0, "invalid json"},
    };
    for (const Case& c : cases) {
        const ReaderRun run = read_all(c.input, c.blank_lines);
        EXPECT_EQ(run.dispatched.size(), c.dispatched) << c.name;
        EXPECT_EQ(run.ended_with, c.ended_with) << c.name;
    }
    // The callback refuses the second value, so the third line is never dispatched and the
    // callback's own error becomes the ending.
    const ReaderRun failed = read_all("1\n2\n3\n", BlankLines::parse, 1);
    EXPECT_EQ(failed.dispatched.size(), 1u);
    EXPECT_EQ(failed.ended_with, "dispatch failed");
}

TEST(AgentOutputReader, ReadsALoneSurrogateEscapeAsTheReplacementCharacter) {
    // A writer that cut a string between the halves of a character (as
    // JSON.stringify does) writes the half alone; the line is still read.
    const std::string replacement = "\xEF\xBF\xBD";
    const std::string grin = "\xF0\x9F\x98\x80";
    struct Case {
        std::string line;
        Json value;
    };
    const std::vector<Case> cases = {
        {R"({"t":"cut \ud83d here"})", Json{{"t", "cut " + replacement + " here"}}},
        {R"({"t":"\uDE00x"})", Json{{"t", replacement + "x"}}},
        {R"({"t":"\ud83d\ud83d\ude00"})", Json{{"t", replacement + grin}}},
        {R"({"\udc00":["\ud83d\ude00","\\ud83d","\ud83d"]})",
         Json{{replacement, {grin, "\\ud83d", replacement}}}},
    };
    for (const Case& c : cases) {
        const ReaderRun run = read_all(c.line + "\n", BlankLines::parse);
        // The size is asserted before the element is read, since a refused line would leave
        // dispatched empty.
        ASSERT_EQ(run.dispatched.size(), 1u) << c.line << " ended with " << run.ended_with;
        EXPECT_EQ(run.dispatched[0], c.value) << c.line;
    }
    // A line that is broken besides is refused as before.
    EXPECT_EQ(read_all(R"({"t":"\ud83d)" "\n", BlankLines::parse).ended_with, "invalid json");
}

TEST(AgentOutputReader, AcceptsALineOfExactlyFourMebibytes) {
    // string_of_line_length counts the newline that is appended here, so the full line has exactly
    // kMaxAgentLineBytes bytes. The limit thus includes the newline.
    const std::string line = core::write_json_compact(string_of_line_length(kMaxAgentLineBytes)) + "\n";
    ASSERT_EQ(line.size(), kMaxAgentLineBytes);
    const ReaderRun accepted = read_all(line + "1\n", BlankLines::parse);
    EXPECT_EQ(accepted.dispatched.size(), 2u);
    EXPECT_EQ(accepted.ended_with, "end of stream");

    // One leading space is valid JSON but makes the line a byte too long. The reader stops there,
    // so the "1" after it is not dispatched either.
    const ReaderRun refused = read_all(" " + line + "1\n", BlankLines::parse);
    EXPECT_EQ(refused.dispatched.size(), 0u);
    EXPECT_EQ(refused.ended_with, "too long");
}

TEST(AgentOutputReader, StopsWhenAskedWhileTheStreamStaysOpen) {
    Pipe pipe;
    core::OutputDrain drain;
    // The pipe keeps its write end and nothing is written, so the drain is the one thing that can
    // end the read. The pause lets the reader start waiting first; the ending is then the same
    // text as for a real end of stream.
    std::thread stopper([&] {
        std::this_thread::sleep_for(50ms);
        drain.begin();
    });
    const std::string ended = read_agent_output(
        std::move(pipe.read_end), kMessages, BlankLines::parse,
        [](Json) -> std::expected<void, std::string> { return {}; }, drain);
    stopper.join();
    EXPECT_EQ(ended, "end of stream");
}

// The agent is gone but a stray process keeps the pipe open: the lines the
// pipe still held are read, a line split by the end is not waited for long.
TEST(AgentOutputReader, DrainsWhatThePipeHeldWhenTheDrainBegins) {
    Pipe pipe;
    std::string held;
    for (int i = 0; i < 300; ++i) held += "{\"n\":" + std::to_string(i) + "}\n";
    held += "[1";  // unfinished
    // The 300 lines and the unfinished one come to 2892 bytes, which a pipe takes in one write, so
    // no second thread is needed before the reader starts.
    ASSERT_EQ(::write(pipe.write_end.get(), held.data(), held.size()), static_cast<ssize_t>(held.size()));
    core::OutputDrain drain;
    // The drain begins before the first read, so a reader that took it as an order to stop at once
    // would dispatch nothing.
    drain.begin();
    int dispatched = 0;
    const std::string ended = read_agent_output(
        std::move(pipe.read_end), kMessages, BlankLines::parse,
        [&](Json) -> std::expected<void, std::string> {
            ++dispatched;
            return {};
        },
        drain);
    EXPECT_EQ(dispatched, 300);
    // The unfinished "[1" is dropped: it is not dispatched, and it does not turn the ending into
    // "invalid json".
    EXPECT_EQ(ended, "end of stream");
}

// The first text is for a line that could not be taken or written, the second for lines that come
// after the input was given up as broken.
const AgentWriteTexts kWriteTexts{"cannot write", "input disconnected"};

// A non-blocking pipe as ChildProcess gives an agent's input.
Pipe agent_pipe() {
    ::signal(SIGPIPE, SIG_IGN);  // as the application does
    Pipe pipe;
    // Just the write end becomes non-blocking; the tests' own reads keep their waiting behaviour.
    // Close-on-exec is a descriptor flag, which F_SETFL does not touch.
    if (::fcntl(pipe.write_end.get(), F_SETFL, O_NONBLOCK) != 0) throw std::runtime_error("fcntl");
    return pipe;
}

// Everything the reader side receives until `bytes` have come or 30 s passed.
std::string read_bytes(int fd, std::size_t bytes) {
    auto read = core::read_up_to(fd, bytes, core::WaitLimit::after(30s));
    return std::move(read.bytes);
}

// An agent that does not read for a while loses nothing: the lines wait for
// it, whole and in order, without the caller waiting, however long the pause.
TEST(AgentInput, KeepsLinesForAnAgentThatPausesReading) {
    Pipe pipe = agent_pipe();
    AgentInput input(std::move(pipe.write_end));
    const std::string big(1 << 20, 'x');  // more than a pipe holds
    // Nobody is reading yet, so this returns true with most of the megabyte still waiting in the
    // input.
    ASSERT_TRUE(input.write_json_line(Json(big), kWriteTexts));
    ASSERT_TRUE(input.write_json_line(Json{{"b", 2}, {"a", 1}}, kWriteTexts));
    ASSERT_TRUE(input.write_line("plain\n", kWriteTexts));
    std::this_thread::sleep_for(100ms);  // the agent reads nothing for a while
    // write_json_line sorts the keys and adds the newline itself, while write_line sends its text
    // as it is, so the caller supplies the newline.
    const std::string expected = "\"" + big + "\"\n{\"a\":1,\"b\":2}\nplain\n";
    EXPECT_EQ(read_bytes(pipe.read_end.get(), expected.size()), expected);
    EXPECT_FALSE(input.broken());
}

// Past the waiting limit a line is refused on its own; once the agent has
// read, lines go out again.
TEST(AgentInput, RefusesOnlyTheLineThatWouldPassTheWaitingLimit) {
    Pipe pipe = agent_pipe();
    AgentInput input(std::move(pipe.write_end), 300'000);
    const std::string fill(1 << 20, 'f');  // fills the pipe, the rest waits
    // This line of 1,048,577 bytes is longer than the limit of 300,000 and is still taken, as
    // nothing waits when it arrives. The next one, of 300,002 bytes, comes while much of the first
    // is still waiting.
    ASSERT_TRUE(input.write_line(fill + "\n", kWriteTexts));
    auto refused = input.write_line(std::string(300'001, 'r') + "\n", kWriteTexts);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "cannot write");
    EXPECT_FALSE(input.broken());
    // Reading exactly the first line and then finding "after" directly behind it shows that no
    // byte of the refused line entered the stream.
    EXPECT_EQ(read_bytes(pipe.read_end.get(), fill.size() + 1), fill + "\n");
    ASSERT_TRUE(input.write_line("after\n", kWriteTexts));
    EXPECT_EQ(read_bytes(pipe.read_end.get(), 6), "after\n");
}

// An agent that goes away while lines wait for it gives the input up: later
// lines are refused as disconnected. An input let go while its writer waits
// for an agent that never reads ends at once.
TEST(AgentInput, GivesUpOnceTheAgentIsGoneWhileLinesWait) {
    Pipe pipe = agent_pipe();
    AgentInput input(std::move(pipe.write_end));
    ASSERT_TRUE(input.write_line(std::string(1 << 20, 'x') + "\n", kWriteTexts));
    pipe.read_end.reset();
    // The loss is noticed while the waiting bytes are being written, not by a call of the test, so
    // broken() has to be polled.
    veltrane::testing::eventually([&] { return input.broken(); }, 30s);
    ASSERT_TRUE(input.broken());
    auto written = input.write_line("late\n", kWriteTexts);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "input disconnected");

    Pipe unread = agent_pipe();
    {
        // The read end stays open here, so no write error can release the writer; leaving the
        // scope has to end it.
        AgentInput abandoned(std::move(unread.write_end));
        ASSERT_TRUE(abandoned.write_line(std::string(1 << 20, 'y') + "\n", kWriteTexts));
    }  // would hang here if the writer kept waiting for room
}

TEST(AgentInput, WritesWholeLinesAndFailsOnceTheReaderIsGone) {
    Pipe pipe = agent_pipe();
    AgentInput input(std::move(pipe.write_end));
    ASSERT_TRUE(input.write_json_line(Json{{"b", 2}, {"a", 1}}, kWriteTexts));
    // The line is 14 bytes, well below the 100 asked for, and arrives whole in a single read.
    auto read = core::read_some(pipe.read_end.get(), 100, core::WaitLimit::after(5s));
    EXPECT_EQ(read.bytes, "{\"a\":1,\"b\":2}\n");
    pipe.read_end.reset();
    // With nothing waiting, the failure shows in this very call and gives "cannot write"; "input
    // disconnected" is for lines that come after the input is known to be broken.
    auto written = input.write_json_line(Json(1), kWriteTexts);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "cannot write");
}

TEST(ReaderThread, DrainsThenStopsAReaderWhosePipeAStrayProcessKeepsOpen) {
    Pipe pipe;
    std::atomic<int> bytes_read{0};
    auto reader = ReaderThread::start([&bytes_read, fd = std::move(pipe.read_end)](const core::OutputDrain& drain) {
        for (;;) {
            // The read waits for bytes or for the drain's stop flag, since the open write end
            // means that no end of stream will come. An ending other than limit leaves the loop.
            auto read = core::read_some(fd.get(), 100, core::WaitLimit::until_stopped(drain.flag()));
            if (read.end != core::ReadEnd::limit) return;
            bytes_read += static_cast<int>(read.bytes.size());
        }
    });
    ASSERT_TRUE(reader);
    ASSERT_EQ(::write(pipe.write_end.get(), "abc", 3), 3);
    // finish allows the reader up to 100 ms to take what the pipe holds and then stops it, so the
    // three bytes are counted although the pipe never closes.
    reader->finish(100ms);  // the write end stays open: the reader is stopped
    EXPECT_FALSE(reader->running());
    EXPECT_EQ(bytes_read.load(), 3);
}

}  // namespace
}  // namespace veltrane::runtime
