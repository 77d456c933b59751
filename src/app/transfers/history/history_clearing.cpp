/*
 * Clears the whole history or one device's entries, but only after the person confirms. An empty
 * history or absent prompts end it before any question is asked.
 */
#include "transfers/history/history_clearing.h"

#include "transfers/history/recent_files_notifier.h"
#include "translations/generated/translation_tree.h"
#include "translations/locale_settings.h"

#include <functional>

namespace wendaro {

QCoro::Task<void> confirmAndClearHistory(
    ProviderContainer& container, HistoryClearRequest request, std::shared_ptr<HistoryClearPrompts> prompts)
{
    RecentFilesNotifier& history = container.read(recentFilesProvider);
    if (history.state().isEmpty() || !prompts) {
        co_return;
    }
    const std::shared_ptr<const Translations> texts = currentTranslations();
    // The fingerprint stands in for an absent device name in both the question and the success
    // text.
    const QString name = request.deviceName.value_or(request.fingerprint.value_or(QString()));
    const QString title
        = request.all ? texts->history().confirmClear() : texts->history().confirmClearFor(name);
    const QString message = texts->common().cannotBeUndone();
    auto asked = prompts->confirm(title, message);
    if (!co_await asked) {
        co_return;
    }
    QString done;
    if (request.all) {
        co_await history.clearHistoryAll();
        // Read again rather than taken from texts, as the language may have changed during the
        // waits.
        done = currentTranslations()->history().cleared();
    } else {
        const bool isLocal = request.isLocal;
        const std::optional<QString> fingerprint = request.fingerprint;
        std::function<bool(const RecentFileEntry&)> matches
            = [isLocal, fingerprint](const RecentFileEntry& entry) {
                  return historyEntryMatchesDevice(entry, isLocal, fingerprint);
              };
        co_await history.removeHistoryWhere(std::move(matches));
        done = currentTranslations()->history().clearedFor(name);
    }
    // The prompts may be gone after the wait; the history is cleared all the same.
    if (prompts->isMounted()) {
        prompts->showSuccess(done);
    }
}

} // namespace wendaro
