#include "screens/common/history_clear_prompts.h"

#include "screens/common/confirm_dialog.h"

#include <QPointer>

namespace wendaro {

HistoryClearPrompts historyClearPrompts(
    const QObject* screen, AppNavigator& navigator, SnackBarService& snackBar)
{
    const QPointer<const QObject> shown(screen);
    const QPointer<AppNavigator> asker(&navigator);
    const QPointer<SnackBarService> bar(&snackBar);
    HistoryClearPrompts prompts;
    prompts.confirm = [asker](QString title, QString message) -> QCoro::Task<bool> {
        if (!asker)
            co_return false;
        auto asked = showConfirmDialog(*asker, std::move(title), std::move(message));
        const std::optional<bool> answer = co_await asked;
        co_return answer.value_or(false);
    };
    prompts.isMounted = [shown] { return !shown.isNull(); };
    prompts.showSuccess = [bar](QString text) {
        if (bar)
            bar->showSuccessSnackBar(text);
    };
    return prompts;
}

} // namespace wendaro
