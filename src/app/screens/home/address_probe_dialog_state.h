#pragma once

#include "core/providers/provider_container.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <utility>

namespace wendaro {

// The add-by-address dialog: looks up "address[:port]" (the configured port when none, or
// when it is no number); a device that answers is asked for a pairing once the dialog is
// closed, else the dialog shows that the connection failed.
class AddressProbeDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened by the Devices tab")
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(QString portNote READ portNote CONSTANT)
public:
    explicit AddressProbeDialogState(ProviderContainer& container, QObject* parent = nullptr);

    bool busy() const { return m_busy; }
    bool failed() const { return m_failed; }
    // Which port a text without one is looked up on.
    QString portNote() const;

    Q_INVOKABLE void submit(const QString& text);
    QCoro::Task<void> submitAddressProbe(QString text);

Q_SIGNALS:
    void changed();

private:
    ProviderContainer& m_container;
    bool m_busy = false;
    bool m_failed = false;
};

// The address and port of such a text; an empty address for an empty text.
std::pair<QString, int> parseProbeAddress(const QString& text, int defaultPort);

} // namespace wendaro
