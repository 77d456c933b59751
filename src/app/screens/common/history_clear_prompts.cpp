/*
 * Asks and reports for the clearing of the history through weak pointers, so that a screen,
 * navigator or snack bar destroyed meanwhile reads as null.
 */
#include "screens/common/history_clear_prompts.h"

#include "screens/common/confirm_dialog.h"

namespace wendaro {

ScreenHistoryClearPrompts::ScreenHistoryClearPrompts(
    const QObject* screen, AppNavigator* navigator, SnackBarService* snackBar)
    : m_screen(screen)
    , m_navigator(navigator)
    , m_snackBar(snackBar)
{
}

QCoro::Task<bool> ScreenHistoryClearPrompts::confirm(QString title, QString message)
{
    const QPointer<AppNavigator> asker = m_navigator;
    if (!asker)
        co_return false;
    auto asked = showConfirmDialog(*asker, std::move(title), std::move(message));
    const std::optional<bool> answer = co_await asked;
    // A dialog closed without an answer counts as a no.
    co_return answer.value_or(false);
}

void ScreenHistoryClearPrompts::showSuccess(QString text)
{
    // Looks at the snack bar alone; whether the screen still exists is what isMounted() answers.
    if (m_snackBar)
        m_snackBar->showSuccessSnackBar(text);
}

std::shared_ptr<HistoryClearPrompts> historyClearPrompts(
    const QObject* screen, AppNavigator& navigator, SnackBarService& snackBar)
{
    return std::make_shared<ScreenHistoryClearPrompts>(screen, &navigator, &snackBar);
}

} // namespace wendaro
