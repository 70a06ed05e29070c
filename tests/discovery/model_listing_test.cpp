// The bounded model listing against one fake tool whose argument chooses how
// it answers (fixtures/listing/listing-tool).
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "discovery/model_listing.hpp"
#include "support/test_support.hpp"

namespace veltrane::discovery {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TempDir;

const fs::path kListingTool = fs::path(VELTRANE_TEST_DIR) / "discovery" / "fixtures" / "listing" / "listing-tool";

// The tool gets its mode and the file that will hold the process id of whatever it leaves running.
// stdout_mode keeps its default, which the listing can read from; another test changes it to
// provoke read_failed.
core::SpawnOptions listing_command(const std::string& mode, const fs::path& pid_file) {
    core::SpawnOptions command;
    command.program = kListingTool.string();
    command.args = {mode, pid_file.string()};
    command.stderr_mode = core::Stdio::null_device;
    return command;
}

// Signal 0 delivers nothing and just checks that the process exists. A process that has ended but
// is not yet reaped still counts as alive.
bool alive(int pid) { return ::kill(pid, 0) == 0; }

TEST(ModelListing, EndsEveryWayWithThePipeClosedTheGroupGoneAndTheChildReaped) {
    struct Case {
        std::string mode;
        std::optional<std::string> output;  // the text, or nothing for a failure
        // A row sets either output or failure: the loop branches on output and dereferences
        // failure in the other branch.
        std::optional<ListingFailure> failure;
        bool leaves_group_member = false;  // the tool leaves a process in its group behind
    };
    const std::string slow_rows = [] {
        std::string rows;
        for (int i = 0; i < 6; ++i) rows += "row " + std::to_string(i) + " of the slow listing\n";
        return rows;
    }();
    // The size limit is inclusive: 2097152 bytes, 2 MiB, are returned and one more is too_large.
    // Closing the output early and then exiting is a success with empty text, so an empty listing
    // is not a failure in itself.
    const Case cases[] = {
        {"exact", std::string(2097152, 'm'), std::nullopt},
        {"one-over", std::nullopt, ListingFailure::too_large},
        {"exit-1", std::nullopt, ListingFailure::failed},
        {"signal", std::nullopt, ListingFailure::failed},
        {"invalid-utf8", std::nullopt, ListingFailure::invalid_utf8},
        {"slow-writer", slow_rows, std::nullopt},
        {"closes-output-then-exits", "", std::nullopt},
        {"background-holder", "listed\n", std::nullopt, true},
        {"never-exits", std::nullopt, ListingFailure::timeout, true},
    };

    // Counted once around the whole loop, so a descriptor leaked by any of the outcomes shows up
    // at the end.
    const std::size_t descriptors_before = testing::open_descriptor_count();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        TempDir dir;
        const fs::path pid_file = dir.path() / "left-behind.pid";
        const auto started = std::chrono::steady_clock::now();
        const auto outcome = run_model_listing(listing_command(c.mode, pid_file));
        const auto took = std::chrono::steady_clock::now() - started;

        if (c.output) {
            ASSERT_TRUE(outcome.has_value()) << listing_failure_suffix(outcome.error());
            // Sizes are compared first for a readable message; the contents go through EXPECT_TRUE
            // so that a mismatch does not print 2 MiB.
            EXPECT_EQ(outcome->size(), c.output->size());
            EXPECT_TRUE(*outcome == *c.output);
        } else {
            ASSERT_FALSE(outcome.has_value());
            EXPECT_EQ(outcome.error(), *c.failure) << listing_failure_suffix(outcome.error());
        }
        // The lower bound shows that the tool gets its full 5 seconds, the upper one leaves room
        // for ending the group. Rows without a failure do not match, since an empty optional
        // equals no value.
        if (c.failure == ListingFailure::timeout) {
            EXPECT_GE(took, 5s);
            EXPECT_LT(took, 9s);
        } else if (c.leaves_group_member) {
            EXPECT_LT(took, 4s);  // the holder of the pipe does not make it wait for the deadline
        }
        if (c.leaves_group_member) {
            const int pid = testing::read_pid_file(pid_file);
            EXPECT_TRUE(testing::process_has_ended(pid)) << "the group outlived the call";
        }
        // With WNOHANG, a child still running would give 0 and an unreaped one its process id. -1
        // with ECHILD means that the test process has no children at all, so nothing else here may
        // leave one behind.
        EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << "a child is left";
        EXPECT_EQ(errno, ECHILD);
    }
    EXPECT_EQ(testing::open_descriptor_count(), descriptors_before);
}

// The detached process keeps the write end of the pipe open, so end of file does not arrive when
// the tool exits. The call has to finish on the tool's exit, with the text read so far.
TEST(ModelListing, AProcessOutsideTheGroupHoldingThePipeDoesNotHoldTheCall) {
    TempDir dir;
    const fs::path pid_file = dir.path() / "detached.pid";
    const auto started = std::chrono::steady_clock::now();
    const auto outcome = run_model_listing(listing_command("detached-holder", pid_file));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 4s);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(*outcome, "listed\n");
    // It left the group, so only the test can end it.
    const int pid = testing::read_pid_file(pid_file);
    // Still being alive proves that the quick return was not owed to the holder's own end.
    EXPECT_TRUE(alive(pid));
    ::kill(pid, SIGKILL);
}

TEST(ModelListing, ReadsStandardErrorBesideTheOutputWhenAsked) {
    TempDir dir;
    core::SpawnOptions command = listing_command("both-streams", dir.path() / "pid");
    command.stderr_mode = core::Stdio::pipe;
    std::string error_output;
    // Both pipes must be drained side by side. If the output were read to its end first, the tool
    // could block on a full error pipe and the call would run into its deadline.
    const auto outcome = run_model_listing(command, &error_output);
    ASSERT_TRUE(outcome.has_value()) << listing_failure_suffix(outcome.error());
    EXPECT_EQ(*outcome, "on the output\n");
    EXPECT_TRUE(error_output == std::string(1048576, 'e')) << error_output.size();  // more than a pipe holds
}

TEST(ModelListing, FailsToStartOrToReadWithoutAChildLeft) {
    TempDir dir;
    // The program itself exists here, so the missing directory alone accounts for start_failed.
    core::SpawnOptions missing_directory = listing_command("exact", dir.path() / "pid");
    missing_directory.working_directory = (dir.path() / "no-such-directory").string();
    core::SpawnOptions missing_program = listing_command("exact", dir.path() / "pid");
    missing_program.program = (dir.path() / "no-such-tool").string();
    core::SpawnOptions output_not_piped = listing_command("exact", dir.path() / "pid");
    // The program can start in this case, but there is no pipe to read, hence read_failed and not
    // start_failed.
    output_not_piped.stdout_mode = core::Stdio::null_device;

    const std::pair<const core::SpawnOptions*, ListingFailure> cases[] = {
        {&missing_directory, ListingFailure::start_failed},
        {&missing_program, ListingFailure::start_failed},
        {&output_not_piped, ListingFailure::read_failed},
    };
    for (const auto& [command, failure] : cases) {
        const auto outcome = run_model_listing(*command);
        ASSERT_FALSE(outcome.has_value());
        EXPECT_EQ(outcome.error(), failure) << listing_failure_suffix(outcome.error());
        EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    }
}

// The code is the prefix followed by the failure's suffix, so the prefix has to bring its own
// trailing underscore.
TEST(ModelListing, FailureCodesTakeTheToolsPrefix) {
    EXPECT_EQ(listing_failure_code("pi_query_", ListingFailure::start_failed), "pi_query_start_failed");
    EXPECT_EQ(listing_failure_code("traex_query_", ListingFailure::invalid_utf8), "traex_query_invalid_utf8");
    EXPECT_EQ(listing_failure_code("pi_query_", ListingFailure::status_failed), "pi_query_status_failed");
}

}  // namespace
}  // namespace veltrane::discovery
