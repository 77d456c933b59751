#pragma once

#include "core/files/browse_session.h"
#include "core/providers/provider_container.h"
#include "core/records/device.h"
#include "core/records/favorite_device.h"
#include "screens/common/snack_bar_service.h"

#include <functional>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

namespace wendaro {

// One computer's card in the Browse tab.
struct BrowseDeviceCard {
    FavoriteDevice favorite;
    Device device;
    bool paired = false;
};

// What tapping a computer's card does, for the Browse tab that owns it: pair with it when it
// is not paired, else open a browser on its shared roots and wait until that closes. The
// fingerprints of devices being opened are busy, so a second tap waits for nothing. Failures
// are shown in the error snack bar while the tab is shown.
class PairedDeviceOpener : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList busyKeys READ busyKeyList NOTIFY busyKeysChanged)
public:
    // Pushes the file browser for the session and completes when it was closed.
    using PushFileBrowser = std::function<QCoro::Task<void>(BrowseSession session)>;

    PairedDeviceOpener(ProviderContainer& container, SnackBarService& snackBar,
        PushFileBrowser pushFileBrowser, QObject* parent = nullptr);

    const QSet<QString>& busyKeys() const { return m_busyKeys; }
    QStringList busyKeyList() const { return m_busyKeys.values(); }
    Q_INVOKABLE bool isBusy(const QString& fingerprint) const;

    QCoro::Task<void> openPairedDevice(BrowseDeviceCard card);

Q_SIGNALS:
    void busyKeysChanged();

private:
    ProviderContainer& m_container;
    QPointer<SnackBarService> m_snackBar;
    PushFileBrowser m_pushFileBrowser;
    QSet<QString> m_busyKeys;
};

} // namespace wendaro
