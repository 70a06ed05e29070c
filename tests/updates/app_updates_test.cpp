// The update state's table: Idle, Available, Downloaded and Installed, the
// operations that move between them, the busy gate and the poisoned lock;
// and the check's answer record.
#include <gtest/gtest.h>

#include <stdexcept>

#include "updates/app_updates.hpp"
#include "updates/update_info.hpp"

namespace veltrane::updates {
namespace {

UpdateRecord update(const std::string& version) {
    UpdateRecord record;
    record.version = version;
    return record;
}

struct Observed {
    std::optional<std::string> pending;
    bool package = false;
    bool installed = false;
    bool operator==(const Observed&) const = default;
};

Observed observe(AppUpdates& updates) {
    auto state = lock_app_updates(updates);
    if (!state) return {};
    return {(*state)->pending ? std::optional((*state)->pending->version) : std::nullopt,
            static_cast<bool>((*state)->package), (*state)->installed};
}

void download(AppUpdates& updates) {
    auto state = lock_app_updates(updates);
    (*state)->package = std::make_shared<const updates::PackageFile>();
}

TEST(AppUpdates, WalksTheStateTable) {
    AppUpdates updates;
    EXPECT_EQ(observe(updates), (Observed{}));  // Idle at start

    ASSERT_TRUE(store_pending_update(updates, update("0.7.3")));
    EXPECT_EQ(observe(updates), (Observed{"0.7.3", false, false}));  // Available
    download(updates);
    EXPECT_EQ(observe(updates), (Observed{"0.7.3", true, false}));  // Downloaded

    // A check that accepts an update drops the package, even of the same version.
    ASSERT_TRUE(store_pending_update(updates, update("0.7.3")));
    EXPECT_EQ(observe(updates), (Observed{"0.7.3", false, false}));

    // A check that finds nothing leads back to Idle.
    download(updates);
    ASSERT_TRUE(clear_pending_update(updates));
    EXPECT_EQ(observe(updates), (Observed{}));

    // Installed stays through clearing and storing.
    (*lock_app_updates(updates))->installed = true;
    ASSERT_TRUE(clear_pending_update(updates));
    EXPECT_EQ(observe(updates), (Observed{std::nullopt, false, true}));
}

TEST(AppUpdates, APoisonedLockRefusesEveryLaterOperation) {
    AppUpdates updates;
    ASSERT_TRUE(store_pending_update(updates, update("0.7.3")));
    try {
        auto state = lock_app_updates(updates);
        throw std::runtime_error("an operation failed while holding the state");
    } catch (const std::runtime_error&) {
    }
    const std::string unavailable = "The app update state is unavailable. Restart and try again.";
    EXPECT_EQ(lock_app_updates(updates).error(), unavailable);
    EXPECT_EQ(clear_pending_update(updates).error(), unavailable);
    EXPECT_EQ(store_pending_update(updates, update("0.7.4")).error(), unavailable);
    EXPECT_FALSE(updates.busy.load());  // the gate is not the lock
}

TEST(AppUpdates, OneOperationAtATime) {
    AppUpdates updates;
    {
        auto first = begin_update_operation(updates);
        ASSERT_TRUE(first);
        const auto second = begin_update_operation(updates);
        ASSERT_FALSE(second);
        EXPECT_EQ(second.error(), "An app update is in progress. Wait for the current operation to finish.");
        EXPECT_TRUE(updates.busy.load());
        first->release();
        EXPECT_FALSE(updates.busy.load());
        EXPECT_TRUE(begin_update_operation(updates));  // and freed again when it goes
    }
    EXPECT_FALSE(updates.busy.load());
}

TEST(UpdateInfo, KeepsItsKeyOrderAndLeavesAbsentKeysOut) {
    EXPECT_EQ((UpdateInfo{"0.7.2", {}, {}, {}, {}}).to_json(), R"({"currentVersion":"0.7.2"})");
    EXPECT_EQ((UpdateInfo{"0.7.2", "0.7.3", "Fixes \"quotes\"", "https://x/y", "2026-01-01"}).to_json(),
              R"({"currentVersion":"0.7.2","version":"0.7.3","notes":"Fixes \"quotes\"","releaseUrl":"https://x/y","date":"2026-01-01"})");
    EXPECT_EQ((UpdateInfo{"0.7.2", "0.7.3", {}, "https://x/y", {}}).to_json(),
              R"({"currentVersion":"0.7.2","version":"0.7.3","releaseUrl":"https://x/y"})");
}

}  // namespace
}  // namespace veltrane::updates
