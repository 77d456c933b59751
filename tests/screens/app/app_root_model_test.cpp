/*
 * The root model is tested over a real preferences store, each at a path with a fresh UUID so that
 * no test reads a flag another one wrote. The stored flag decides whether the welcome pages show,
 * finishing them must reach the store, and the start-up task must run once.
 */
#include "core/persistence/preference_keys.h"
#include "core/persistence/store_test_support.h"
#include "screens/app/app_root_model.h"

#include <gtest/gtest.h>
#include <QCoro/QCoroTask>
#include <QUuid>

namespace wendaro {
namespace {

using testing::spinUntil;

// With nullopt the key is never written, which stands for a first start and differs from a stored
// false.
std::shared_ptr<PersistenceService> storeWithWelcome(std::optional<bool> completed)
{
    auto persistence = std::make_shared<PersistenceService>(
        PreferencesStore::open(testing::testRoot() + QStringLiteral("/")
            + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral("/preferences.json")));
    if (completed) {
        EXPECT_FALSE(testing::failureOf(
            persistence->store().writeBool(QString::fromLatin1(kWelcomeCompletedKey), *completed)));
    }
    return persistence;
}

TEST(AppRootModel, TheWelcomePagesCoverTheHomeShellUntilTheFlowWasCompleted)
{
    EXPECT_TRUE(AppRootModel(storeWithWelcome(std::nullopt)).showWelcome());
    EXPECT_TRUE(AppRootModel(storeWithWelcome(false)).showWelcome());
    EXPECT_FALSE(AppRootModel(storeWithWelcome(true)).showWelcome());
}

TEST(AppRootModel, FinishingTheWelcomeStoresItAndUncoversTheHomeShell)
{
    const auto persistence = storeWithWelcome(false);
    AppRootModel root(persistence);
    root.finishWelcome();
    ASSERT_TRUE(spinUntil([&] { return !root.showWelcome(); }));
    EXPECT_TRUE(persistence->readWelcomeCompleted());
}

TEST(AppRootModel, TheHomeServicesStartOnceOnTheFirstFrame)
{
    AppRootModel root(storeWithWelcome(true));
    int runs = 0;
    root.setAfterHomeFirstFrame([&runs]() -> QCoro::Task<void> {
        ++runs;
        co_return;
    });
    // Both calls come before any waiting, so the second must be ignored even if the first one's
    // task has not been seen to finish.
    root.homeFirstFrame();
    root.homeFirstFrame();
    ASSERT_TRUE(spinUntil([&] { return root.homeStarted(); }));
    EXPECT_EQ(runs, 1);
}

} // namespace
} // namespace wendaro
