/*
 * Writes trace files by hand and reads them back through read_trace_events, which merges the files
 * named by a list of references into one list of events. The fixture puts files where trace_path
 * says they belong, and its two readers return either the final JSON or just the ids in order. The
 * tests cover ordering, left-out events, damaged and unfinished lines, and limits on line length
 * and list size. The last test covers the readers that turn JSON arguments into references and
 * known ids.
 */
#include <gtest/gtest.h>

#include "core/runtime_event.hpp"
#include "core/text.hpp"
#include "storage/trace_readback.hpp"
#include "storage_test_support.hpp"

namespace veltrane::storage {
namespace {

using core::Json;

// Builds a line as the serializer writes it, line feed included. The task is fixed to t1, so tests
// vary only what ordering and the identity check depend on.
std::string line(std::string_view id, std::string_view timestamp, std::string_view member = "m1",
                 std::string_view run = "r1") {
    core::RuntimeEvent event{std::string(id), "t1", std::string(run), std::string(member), std::string(timestamp),
                             core::RuntimeEventKind::stdout_, "out " + std::string(id), std::nullopt};
    return core::runtime_event_to_json(event) + "\n";
}

// Holds one temporary data directory per test. Members default to run r1 of task t1, matching the
// defaults of line(), so a file and its reference agree unless a test makes them differ.
class TraceReadback : public ::testing::Test {
protected:
    std::filesystem::path trace(std::string_view member, std::string_view run = "r1") const {
        return trace_path(temp.path(), {"t1", std::string(run), std::string(member)});
    }
    // Tests call this repeatedly for one member and count on the new content replacing the old.
    void write_trace(std::string_view member, const std::string& content, std::string_view run = "r1") {
        std::filesystem::create_directories(trace(member, run).parent_path());
        testing::write_file(trace(member, run), content);
    }
    // Runs the whole way from references to JSON text and passes a read error on unchanged, so
    // tests can compare exact messages.
    [[nodiscard]] std::expected<std::string, std::string> read(const std::vector<TraceRef>& refs,
                                                               const KnownEventIds& known = {}) {
        auto events = read_trace_events(temp.path(), refs, known);
        if (!events) return std::unexpected(events.error());
        return write_trace_events_json(*events);
    }
    // For tests that expect success: an error is recorded as a failure and gives an empty list,
    // which then also fails the caller's comparison.
    std::vector<std::string> ids(const std::vector<TraceRef>& refs, const KnownEventIds& known = {}) {
        auto events = read_trace_events(temp.path(), refs, known);
        EXPECT_TRUE(events) << events.error();
        std::vector<std::string> out;
        if (events) {
            for (const auto& event : *events) out.push_back(event.id);
        }
        return out;
    }
    TraceRef ref(std::string_view member, std::string_view run = "r1") const {
        return {"t1", std::string(run), std::string(member)};
    }
    testing::TempDir temp;
};

TEST_F(TraceReadback, MergesFilesInTimestampOrderKeepingReadingOrderForTies) {
    write_trace("m1", line("a", "2026-01-01T00:00:03.000Z") + line("b", "2026-01-01T00:00:01.000Z", "m1") +
                          line("c", "2026-01-01T00:00:02.000Z"));
    write_trace("m2", line("d", "2026-01-01T00:00:02.000Z", "m2") + line("e", "2026-01-01T00:00:01.000Z", "m2"));
    // At second 1 there are b from m1 and e from m2, at second 2 c and d. Ties follow the order of
    // the references, so naming m2 first turns each pair round.
    EXPECT_EQ(ids({ref("m1"), ref("m2")}), (std::vector<std::string>{"b", "e", "c", "d", "a"}));
    // m2 is named twice here, yet its events appear once.
    EXPECT_EQ(ids({ref("m2"), ref("m1"), ref("m2")}), (std::vector<std::string>{"e", "b", "d", "c", "a"}));
}

TEST_F(TraceReadback, LeavesOutIdsKnownForTheirOwnTaskOnly) {
    write_trace("m1", line("a", "2026-01-01T00:00:01.000Z") + line("b", "2026-01-01T00:00:02.000Z"));
    // The event b is known only under t2, so the b of t1 must still come back.
    EXPECT_EQ(ids({ref("m1")}, {{"t1", {"a"}}, {"t2", {"b"}}}), (std::vector<std::string>{"b"}));
}

TEST_F(TraceReadback, MissingFilesAndDirectoriesContributeNothing) {
    EXPECT_EQ(read({}), "[]");
    EXPECT_EQ(read({ref("m1"), {"other-task", "r", "m"}}), "[]");  // no traces directory at all
    write_trace("m1", line("a", "2026-01-01T00:00:01.000Z"));
    EXPECT_EQ(ids({ref("m9"), ref("m1", "r9"), ref("m1")}), (std::vector<std::string>{"a"}));
}

TEST_F(TraceReadback, AnswersTheRecordsInTheirFixedFormWhateverFormTheLinesHad) {
    write_trace("m1",
                "  {\"text\":\"t\\u0041\\/\",\"kind\":\"failed\",\"timestamp\":\"2026-01-01T00:00:01.000Z\",\"memberId\":\"m1\","
                "\"runId\":\"r1\",\"taskId\":\"t1\",\"id\":\"x\",\"exitCode\":null,\"extra\":{\"k\":[1,{}]}}\t\r\n"
                "[\"y\",\"t1\",\"r1\",\"m1\",\"2026-01-01T00:00:02.000Z\",\"completed\",\"\\t\\\"\\u0001\",-3]\n");
    EXPECT_EQ(read({ref("m1")}),
              R"([{"id":"x","taskId":"t1","runId":"r1","memberId":"m1","timestamp":"2026-01-01T00:00:01.000Z","kind":"failed","text":"tA/"},)"
              R"({"id":"y","taskId":"t1","runId":"r1","memberId":"m1","timestamp":"2026-01-01T00:00:02.000Z","kind":"completed","text":"\t\"\u0001","exitCode":-3}])");
}

TEST_F(TraceReadback, AWholeUnterminatedLastRecordIsReadATornOneSkippedAndTerminatedLinesStayStrict) {
    const std::string complete = line("a", "2026-01-01T00:00:01.000Z");
    const std::string whole = line("b", "2026-01-01T00:00:02.000Z");
    // Dropping the last byte removes only the line feed, so the record itself is still complete.
    write_trace("m1", complete + whole.substr(0, whole.size() - 1));
    EXPECT_EQ(ids({ref("m1")}), (std::vector<std::string>{"a", "b"}));

    // This line stops inside a key and has no line feed, as when a writer is cut off part-way. It
    // is skipped, and the earlier record survives.
    write_trace("m1", complete + "{\"id\":\"b\",\"taskId\":\"t1\",\"ru");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ids({ref("m1")}), (std::vector<std::string>{"a"}));
    // The second read checks that the warning is not repeated; both reads fall within one capture
    // of standard error.
    EXPECT_EQ(ids({ref("m1")}), (std::vector<std::string>{"a"}));
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("torn last line 2 of trace " + trace("m1").string()), std::string::npos) << log;
    // Searches again just past the first "torn"; finding nothing proves there was a single
    // warning.
    EXPECT_EQ(log.find("torn", log.find("torn") + 1), std::string::npos) << "logged once: " << log;

    // A whole record is held to the same rules with or without its line feed.
    const std::string other_run = line("c", "T", "m1", "r2");
    write_trace("m1", complete + other_run.substr(0, other_run.size() - 1));
    EXPECT_EQ(read({ref("m1")}).error(), core::fill("Trace identity mismatch at {} line 2; original file preserved",
                                                    {trace("m1").string()}));
    write_trace("m1", complete + "{\"id\":\"b\",\n" + complete);
    auto corrupt = read({ref("m1")});
    ASSERT_FALSE(corrupt);
    EXPECT_EQ(corrupt.error(), core::fill("Corrupt trace {} line 2: EOF while parsing a value at line 2 column 0; original file preserved",
                                          {trace("m1").string()}));
}

TEST_F(TraceReadback, LineLengthLimit) {
    // The total counts the line feed: the 3 subtracted bytes are the closing quote, the brace and
    // the feed, and the text is padded to fill the rest.
    const auto line_of = [](std::size_t bytes_with_feed) {
        const std::string head = R"({"id":"a","taskId":"t1","runId":"r1","memberId":"m1","timestamp":"T","kind":"stdout","text":")";
        return head + std::string(bytes_with_feed - head.size() - 3, 'x') + "\"}\n";
    };
    write_trace("m1", line_of(65536));  // 65535 bytes and the line feed
    EXPECT_EQ(ids({ref("m1")}).size(), 1u);
    // Without its feed this line is exactly 65536 bytes and is accepted. The same line with the
    // feed is 65537 and is refused, so the feed counts towards the limit.
    const std::string unterminated = line_of(65537);
    write_trace("m1", unterminated.substr(0, 65536));
    EXPECT_EQ(ids({ref("m1")}).size(), 1u);
    write_trace("m1", line_of(65537));
    auto too_long = read({ref("m1")});
    ASSERT_FALSE(too_long);
    EXPECT_EQ(too_long.error(),
              core::fill("Trace recovery limit exceeded at {}; original files preserved", {trace("m1").string()}));
}

TEST_F(TraceReadback, EveryFaultEndsTheCallWithItsMessage) {
    const std::string good = line("a", "2026-01-01T00:00:01.000Z");
    const std::string path = trace("m1").string();
    // The {} in a message stands for the trace path, filled in when the result is compared.
    struct Case {
        std::string content;
        std::string message;
    };
    // An empty or blank line is corrupt, not ignored. The duplicate key is made by cutting the
    // closing brace and feed off a good line and adding a second id. 2147483648 is one above the
    // largest 32-bit integer, and the array form needs all eight elements, so seven are refused.
    // `{} {}` also lacks every field, but the trailing text is what gets reported.
    const Case cases[] = {
        {good + "\n", "Corrupt trace {} line 2: EOF while parsing a value at line 2 column 0; original file preserved"},
        {"  \n" + good, "Corrupt trace {} line 1: EOF while parsing a value at line 2 column 0; original file preserved"},
        {good + good.substr(0, good.size() - 2) + ",\"id\":\"z\"}\n",
         "Corrupt trace {} line 2: duplicate field `id`; original file preserved"},
        {line("a", "T", "m1", "r2"), "Trace identity mismatch at {} line 1; original file preserved"},
        {R"({"id":"a","taskId":"t1","runId":"r1","memberId":"m1","timestamp":"T","kind":"log","text":""})" "\n",
         "Unknown trace event at {} line 1; original file preserved"},
        {R"({"id":"a","taskId":"t1","runId":"r1","memberId":"m1","timestamp":"T","kind":"stdout","text":"","exitCode":2147483648})" "\n",
         "Corrupt trace {} line 1: invalid value: integer `2147483648`, expected i32; original file preserved"},
        {R"({"id":"a","taskId":"t1","runId":"r1","memberId":"m1","timestamp":"T","kind":"stdout","text":"","exitCode":1.5})" "\n",
         "Corrupt trace {} line 1: invalid type: floating point `1.5`, expected i32; original file preserved"},
        {R"({"id":"a","taskId":"t1","runId":"r1","memberId":"m1","timestamp":"T","kind":"stdout"})" "\n",
         "Corrupt trace {} line 1: missing field `text`; original file preserved"},
        {R"(["a","t1","r1","m1","T","stdout","x"])" "\n",
         "Corrupt trace {} line 1: invalid length 7, expected struct RuntimeEvent with 8 elements; original file preserved"},
        {"{} {}\n", "Corrupt trace {} line 1: trailing characters at line 1 column 4; original file preserved"},
    };
    for (const auto& c : cases) {
        write_trace("m1", c.content);
        auto result = read({ref("m1")});
        ASSERT_FALSE(result) << c.content;
        EXPECT_EQ(result.error(), core::fill(c.message, {path})) << c.content;
    }
}

TEST_F(TraceReadback, ReferencesAreCheckedInListOrder) {
    write_trace("m1", "\n");
    // Both references are bad, and the first in the list decides the error. The corrupt file is
    // reported although a later reference has an invalid identifier, so identifiers are not all
    // checked before reading starts.
    auto earlier_fault = read({ref("m1"), {"t1", "r1", "a/b"}});
    ASSERT_FALSE(earlier_fault);
    EXPECT_TRUE(earlier_fault.error().starts_with("Corrupt trace")) << earlier_fault.error();
    auto invalid = read({{"t1", "r1", "a/b"}, ref("m1")});
    ASSERT_FALSE(invalid);
    EXPECT_EQ(invalid.error(), "Invalid task, run or member identifier");
}

TEST_F(TraceReadback, AtMostTenThousandReferencesRepeatsCounted) {
    // No file exists for m1, so the accepted call reads nothing; only the length of the list
    // matters. One more copy of the same reference is refused, which shows that repeats are
    // counted before they are dropped.
    EXPECT_TRUE(read(std::vector<TraceRef>(10000, ref("m1"))));
    auto refused = read(std::vector<TraceRef>(10001, ref("m1")));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Trace recovery is limited to 10000 member runs per load");
}

TEST_F(TraceReadback, AnUnreadableTraceIsReportedWithItsPath) {
    // Only a missing file is passed over. A path that exists but can't be read as a file ends the
    // call.
    std::filesystem::create_directories(trace("m1"));  // a directory where the file should be
    auto result = read({ref("m1")});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), core::fill("Cannot read trace {}: Is a directory (os error 21)", {trace("m1").string()}));
}

TEST(TraceArguments, ReadsReferencesAndKnownIdsWithTheReadersMessages) {
    // A reference may be an object, whose unknown keys are ignored, or an array in the order task,
    // run, member.
    auto refs = read_trace_refs(testing::json(R"([{"taskId":"t","runId":"r","memberId":"m","x":1},["t2","r2","m2"]])"));
    ASSERT_TRUE(refs);
    ASSERT_EQ(refs->size(), 2u);
    EXPECT_EQ((*refs)[1].member_id, "m2");
    EXPECT_EQ(read_trace_refs(testing::json(R"([{"taskId":"t","runId":"r"}])")).error(), "missing field `memberId`");
    EXPECT_EQ(read_trace_refs(testing::json(R"([5])")).error(), "invalid type: integer `5`, expected struct TraceRef");
    EXPECT_EQ(read_known_event_ids(testing::json(R"([])")).error(), "invalid type: sequence, expected a map");
    EXPECT_EQ(read_known_event_ids(testing::json(R"({"t":"a"})")).error(), "invalid type: string \"a\", expected a sequence");
    EXPECT_EQ(read_known_event_ids(testing::json(R"({"t":["a",1]})")).error(), "invalid type: integer `1`, expected a string");
    // The repeated "a" collapses into the set, and a task with an empty list keeps its entry.
    auto known = read_known_event_ids(testing::json(R"({"t":["a","b","a"],"u":[]})"));
    ASSERT_TRUE(known);
    EXPECT_EQ((*known)["t"], (std::unordered_set<std::string>{"a", "b"}));
    EXPECT_TRUE((*known)["u"].empty());
}

}  // namespace
}  // namespace veltrane::storage
