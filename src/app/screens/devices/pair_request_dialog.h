#pragma once

#include "core/paired/favorite_device_choices.h"
#include "core/providers/provider_container.h"
#include "core/records/favorite_device.h"
#include "hosting/routes/host_pair_request_page.h"
#include "hosting/routes/pending_pair_request.h"
#include "screens/common/app_navigator.h"
#include "screens/common/snack_bar_service.h"

#include <memory>
#include <optional>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace wendaro {

// The host's page for a pair request: who asks (as the server verified it), the rights it
// will get, and the user's answer. The answer goes to the waiting request, not through the
// page's result; closing the page any other way declines. The page follows the request when
// the same device asks again while it is open.
class PairRequestDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Pushed when a device asks to pair")
    Q_PROPERTY(QString shownName READ shownName NOTIFY deviceChanged)
    Q_PROPERTY(QString address READ address NOTIFY deviceChanged)
    Q_PROPERTY(QString shortFingerprint READ shortFingerprint CONSTANT)
    Q_PROPERTY(int icon READ icon NOTIFY deviceChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
public:
    PairRequestDialogState(ProviderContainer& container, AppNavigator& navigator, SnackBarService& snackBar,
        std::shared_ptr<PendingPairRequest> request);

    // The requester as it would be stored: the request's candidate with the user's choices.
    FavoriteDevice device() const;
    QString shownName() const;
    QString address() const { return m_request->candidate().ip; }
    QString shortFingerprint() const;
    int icon() const;
    bool busy() const { return m_busy; }

    Q_INVOKABLE void advanced();
    Q_INVOKABLE void approve();
    Q_INVOKABLE void decline();

    QCoro::Task<void> editPairRequestPermissions();
    QCoro::Task<void> approvePairRequest();

Q_SIGNALS:
    void deviceChanged();
    void busyChanged();

private:
    ProviderContainer& m_container;
    QPointer<AppNavigator> m_navigator;
    QPointer<SnackBarService> m_snackBar;
    std::shared_ptr<PendingPairRequest> m_request;
    // Set once the user has chosen under "Advanced"; else the candidate's own rights stand.
    std::optional<FavoriteDeviceChoices> m_choices;
    bool m_busy = false;
};

// A fingerprint as people compare it at a glance: its first 16 hexadecimal digits in
// groups of four.
QString shortFingerprint(const QString& fingerprint);

// The server's pair handler shows its page on this navigator while it is shown.
class NavigatorPairRequestPage final : public HostPairRequestPage {
public:
    NavigatorPairRequestPage(
        ProviderContainer& container, AppNavigator& navigator, SnackBarService& snackBar);

    bool canShowPairRequestPage() const override;
    QCoro::Task<void> showPairRequestPage(std::shared_ptr<PendingPairRequest> request) override;

private:
    ProviderContainer& m_container;
    QPointer<AppNavigator> m_navigator;
    QPointer<SnackBarService> m_snackBar;
};

// Attaches the navigator's pair request page to the container's server.
void installPairRequestPage(ProviderContainer& container, AppNavigator& navigator, SnackBarService& snackBar);

} // namespace wendaro
