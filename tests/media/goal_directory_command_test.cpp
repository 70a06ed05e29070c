// ensure_goal_assistant_directory through veltrane-cmd: identifiers refused
// before anything is touched, both levels made private on first use, links
// and files in their place refused with nothing created through them, and
// concurrent calls for one goal.
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_support.hpp"

namespace veltrane::media {
namespace {

namespace fs = std::filesystem;
using core::Json;
using testing::TempDir;

// The id pairs a request with its answer, so tests can send many requests in one run and look each
// answer up whatever order they come in.
std::string ensure(int id, const std::string& goal_id) {
    return core::write_json_compact(
        {{"id", id}, {"cmd", "ensure_goal_assistant_directory"}, {"args", {{"goalId", goal_id}}}});
}

std::map<std::string, std::string> data_home(const fs::path& home) { return {{"XDG_DATA_HOME", home.string()}}; }

// Uses lstat so that a link reports its own mode and not its target's. The mask keeps the setuid,
// setgid and sticky bits, so a comparison with 0700 also proves those are clear. A missing entry
// gives 0, which matches no mode expected here.
unsigned entry_mode(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

constexpr const char* kNotADirectory = "Goal assistant workspace must be a directory, not a symlink";

// The refused identifiers and one valid one share a run, so the directory count at the end can
// show that only the valid one left anything behind.
TEST(GoalDirectoryCommand, RefusesABadIdentifierBeforeTouchingAnything) {
    TempDir home;
    // One character over the limit, empty, a separator, a dot, the parent directory, and a
    // trailing newline after an otherwise valid name.
    const std::vector<std::string> refused{std::string(129, 'a'), "", "a/b", "a.b", "..", "g\n"};
    std::vector<std::string> requests;
    for (std::size_t i = 0; i < refused.size(); ++i) requests.push_back(ensure(static_cast<int>(i + 1), refused[i]));
    // The longest identifier accepted, 128 characters. Id 99 stays clear of the ids 1 to 6 given
    // to the refused ones.
    requests.push_back(ensure(99, std::string(128, 'a')));
    const auto result = testing::run_cmd(requests, data_home(home.path()));
    for (std::size_t i = 0; i < refused.size(); ++i) {
        EXPECT_EQ(result.answer(static_cast<int>(i + 1))["err"], "Invalid task, run or member identifier") << refused[i];
    }
    const fs::path base = home.path() / "dev.veltrane.app/goal-assistant-workspaces";
    EXPECT_EQ(result.answer(99)["ok"], (base / std::string(128, 'a')).string());
    EXPECT_EQ(std::distance(fs::directory_iterator(base), {}), 1);
}

// The data home is reached through a link, but the answers must name real-home: the path returned
// is the resolved one, not the one configured.
TEST(GoalDirectoryCommand, MakesBothLevelsPrivateOnceAndAnswersTheCanonicalPath) {
    TempDir dir;
    fs::create_directories(dir.path() / "real-home");
    fs::create_directory_symlink(dir.path() / "real-home", dir.path() / "home-link");
    const auto first = testing::run_cmd({ensure(1, "goal-1")}, data_home(dir.path() / "home-link"));
    const fs::path base = dir.path() / "real-home/dev.veltrane.app/goal-assistant-workspaces";
    EXPECT_EQ(first.answer(1)["ok"], (base / "goal-1").string());
    EXPECT_EQ(entry_mode(base), 0700u);
    EXPECT_EQ(entry_mode(base / "goal-1"), 0700u);

    // Again, and for a goal whose directory someone made 0755: found as they are.
    fs::create_directory(base / "goal-2");
    // Set explicitly because the mode create_directory gives depends on the umask.
    fs::permissions(base / "goal-2", fs::perms(0755));
    std::vector<std::string> requests;
    for (int id = 1; id <= 32; ++id) requests.push_back(ensure(id, "goal-1"));
    requests.push_back(ensure(33, "goal-2"));
    requests.push_back(ensure(34, "goal-3"));  // 32 calls at once for one new goal
    for (int id = 35; id <= 66; ++id) requests.push_back(ensure(id, "goal-3"));
    const auto again = testing::run_cmd(requests, data_home(dir.path() / "home-link"));
    for (int id = 1; id <= 32; ++id) EXPECT_EQ(again.answer(id)["ok"], (base / "goal-1").string()) << id;
    EXPECT_EQ(again.answer(33)["ok"], (base / "goal-2").string());
    // A directory that already exists is accepted with its mode unchanged; only one the command
    // makes itself gets 0700.
    EXPECT_EQ(entry_mode(base / "goal-2"), 0755u);
    // Whichever call creates goal-3, those that find it already made must answer with the same
    // path and not with an error.
    for (int id = 34; id <= 66; ++id) EXPECT_EQ(again.answer(id)["ok"], (base / "goal-3").string()) << id;
}

// The links point to elsewhere, a real and empty directory, so a refusal is due to the link itself
// and not to a dangling target, and anything created through the link would show up there.
TEST(GoalDirectoryCommand, RefusesALinkOrAFileAtEitherLevelAndCreatesNothingThroughIt) {
    struct Case {
        const char* what;
        const char* base_kind;  // "link", "file" or "dir"
        // Has to be "none" unless the base is a real directory, as the setup would otherwise
        // create the goal's entry through the link or below a file.
        const char* goal_kind;  // "link", "file" or "none"
    };
    const Case cases[] = {
        {"link in place of the base", "link", "none"},
        {"file in place of the base", "file", "none"},
        {"link in place of the goal's directory", "dir", "link"},
        {"file in place of the goal's directory", "dir", "file"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const fs::path data = dir.path() / "home/dev.veltrane.app";
        const fs::path base = data / "goal-assistant-workspaces";
        const fs::path elsewhere = dir.path() / "elsewhere";
        fs::create_directories(elsewhere);
        fs::create_directories(data);
        // Copied to strings so that the comparisons below compare characters and not pointers.
        const std::string base_kind = c.base_kind, goal_kind = c.goal_kind;
        if (base_kind == "link") fs::create_directory_symlink(elsewhere, base);
        if (base_kind == "file") testing::write_file(base, "");
        if (base_kind == "dir") fs::create_directory(base);
        if (goal_kind == "link") fs::create_directory_symlink(elsewhere, base / "goal");
        if (goal_kind == "file") testing::write_file(base / "goal", "");

        const auto result = testing::run_cmd({ensure(1, "goal")}, data_home(dir.path() / "home"));
        EXPECT_EQ(result.answer(1)["err"], kNotADirectory) << c.what;
        EXPECT_TRUE(fs::is_empty(elsewhere)) << c.what;
    }
}

// Both requests go to one session because the directory has to vanish between them. The second
// call must report the loss and must not quietly build the tree again, which the last check on the
// data directory confirms.
TEST(GoalDirectoryCommand, ADataDirectoryRemovedWhileRunningCannotBeResolved) {
    TempDir home;
    testing::CmdSession session(data_home(home.path()));
    session.send(ensure(1, "goal"));
    const auto created = session.read_line(std::chrono::seconds(10));
    ASSERT_TRUE(created);
    EXPECT_EQ((*created)["ok"], (home.path() / "dev.veltrane.app/goal-assistant-workspaces/goal").string());
    fs::remove_all(home.path() / "dev.veltrane.app");
    session.send(ensure(2, "goal"));
    const auto refused = session.read_line(std::chrono::seconds(10));
    ASSERT_TRUE(refused);
    EXPECT_EQ((*refused)["err"], "Cannot resolve app storage: No such file or directory (os error 2)");
    EXPECT_FALSE(fs::exists(home.path() / "dev.veltrane.app"));
    session.finish();
}

}  // namespace
}  // namespace veltrane::media
