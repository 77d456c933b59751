/*
 * Checks the prompts object that pairing talks to, which forwards questions and messages to
 * whichever user interface is attached. With nobody attached it reports no navigator and answers
 * no, so a pairing cannot be confirmed unseen. Both tests take it from a provider container, and
 * the second attaches a consenting user and then detaches it.
 */
#include "discovery/pairing/client_pairing_prompts.h"
#include "support/await_task.h"

#include <gtest/gtest.h>

namespace wendaro {
namespace {

using namespace wendaro::testing;

// A user who would send every request.
class ConsentingPrompts final : public ClientPairingPrompts {
public:
    bool isNavigatorMounted() const override { return true; }
    // Always agrees, so a refusal in the tests can come only from the forwarding object.
    QCoro::Task<bool> confirmPairRequest(Device) override { co_return true; }
    void showSuccess(const QString& text) override { shown.append(text); }
    void showError(const QString& text) override { shown.append(text); }

    QStringList shown;
};

TEST(ClientPairingPrompts, WithNobodyAttachedNothingIsConfirmedOrShown)
{
    ProviderContainer container;
    AttachedPairingPrompts& prompts = container.read(clientPairingPromptsProvider);
    EXPECT_FALSE(prompts.isNavigatorMounted());
    EXPECT_FALSE(runTask(prompts.confirmPairRequest(Device {})));
    // With no one to show them to, both messages must be accepted without a failure.
    prompts.showSuccess(QStringLiteral("sent"));
    prompts.showError(QStringLiteral("failed"));
}

TEST(ClientPairingPrompts, TheAttachedUserAnswersAndIsToldUntilDetached)
{
    ProviderContainer container;
    AttachedPairingPrompts& prompts = container.read(clientPairingPromptsProvider);
    auto user = std::make_shared<ConsentingPrompts>();
    prompts.attach(user);
    EXPECT_TRUE(prompts.isNavigatorMounted());
    EXPECT_TRUE(runTask(prompts.confirmPairRequest(Device {})));
    prompts.showError(QStringLiteral("failed"));
    EXPECT_EQ(user->shown, QStringList { QStringLiteral("failed") });

    // Attaching null detaches the user and brings back the refusing answers.
    prompts.attach(nullptr);
    EXPECT_FALSE(prompts.isNavigatorMounted());
    EXPECT_FALSE(runTask(prompts.confirmPairRequest(Device {})));
}

} // namespace
} // namespace wendaro
