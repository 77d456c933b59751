#include "screens/netlog/app_data_reset.h"

#include "core/paired/favorite_devices_notifier.h"
#include "core/persistence/persistence_service.h"
#include "core/settings/settings_notifier.h"
#include "screens/common/material_icons.h"
#include "translations/locale_settings.h"

#include <memory>

namespace wendaro {

namespace {

// The next change of a setting or of the paired devices, whichever comes first, shows the
// notice; later ones show nothing.
void tellAtTheNextChange(ProviderContainer& container, SnackBarService& snackBar)
{
    auto connections = std::make_shared<QList<QMetaObject::Connection>>();
    const auto tell = [connections, bar = QPointer<SnackBarService>(&snackBar)] {
        if (connections->isEmpty()) {
            return;
        }
        for (const QMetaObject::Connection& connection : std::as_const(*connections)) {
            QObject::disconnect(connection);
        }
        connections->clear();
        if (bar) {
            bar->showAppSnackBar(currentTranslations()->networkLog().keptUntilRestart(), icons::kInfo);
        }
    };
    for (NotifierSignals* source : std::initializer_list<NotifierSignals*> {
             &container.read(settingsProvider), &container.read(favoriteDevicesProvider) }) {
        connections->append(QObject::connect(source, &NotifierSignals::changed, &snackBar, tell));
    }
}

} // namespace

QCoro::Task<void> resetApplicationData(ProviderContainer& container, QPointer<SnackBarService> snackBar)
{
    PersistenceService& persistence = container.read(persistenceProvider);
    // Once per run: after a second reset the notice is waiting already, or was given.
    const bool first = !persistence.store().isClearedForGood();
    QCoro::Task<void> cleared = persistence.resetAllData();
    co_await cleared;
    if (first && snackBar) {
        tellAtTheNextChange(container, *snackBar);
    }
}

} // namespace wendaro
