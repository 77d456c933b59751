#pragma once

#include "discovery/dnssd/dnssd_error.h"

#include <QObject>

class QSocketNotifier;
typedef struct _DNSServiceRef_t* DNSServiceRef;

namespace wendaro {

// One running DNS-SD request. Its replies arrive on the request's socket, which a
// QSocketNotifier watches, so the callbacks run on the event loop like everything else.
// Stopping (or deleting) the operation ends the request; no signal follows.
class DnsSdOperation : public QObject {
    Q_OBJECT
public:
    ~DnsSdOperation() override;

    void stop();
    bool isActive() const { return m_ref != nullptr; }

Q_SIGNALS:
    // The request ended with an error; it is stopped already.
    void failed(const wendaro::DnsSdError& error);

protected:
    DnsSdOperation(QString operation, QObject* parent);

    // Takes over a request that dns_sd.h has just created, or throws DnsSdError for the
    // code it answered instead.
    void adopt(int created, DNSServiceRef ref);
    // Stops the request and reports the error.
    void fail(int code);

    const QString& operation() const { return m_operation; }

private:
    void processReplies();

    QString m_operation;
    DNSServiceRef m_ref = nullptr;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace wendaro
