#pragma once

#include "core/files/cancel_token.h"

#include <QMetaObject>
#include <QObject>

namespace wendaro {

// Ties the caller's token to a call or exchange in flight for as long as the link lives:
// canceling the token cancels it, and a token already canceled cancels it at once.
template <class Call> class CancelLink {
public:
    CancelLink(const CancelTokenPtr& token, Call& call)
    {
        if (!token)
            return;
        m_connection
            = QObject::connect(token.get(), &CancelToken::canceled, &call, [&call] { call.cancel(); });
        if (token->isCanceled())
            call.cancel();
    }
    ~CancelLink() { QObject::disconnect(m_connection); }
    CancelLink(const CancelLink&) = delete;
    CancelLink& operator=(const CancelLink&) = delete;

private:
    QMetaObject::Connection m_connection;
};

} // namespace wendaro
