#pragma once

#include <memory>
#include <optional>
#include <QObject>
#include <QString>

namespace wendaro {

// The cancellation of one request. It counts as canceled once it holds a reason; sources
// that work step by step poll isCanceled(), requests in flight listen to canceled() so
// that they can be aborted at once.
class CancelToken : public QObject {
    Q_OBJECT
public:
    CancelToken() = default;

    bool isCanceled() const { return m_reason.has_value(); }
    const std::optional<QString>& reason() const { return m_reason; }

    // Only the first reason counts; later calls change nothing.
    void cancel(const QString& reason = QStringLiteral("canceled"))
    {
        if (m_reason) {
            return;
        }
        m_reason = reason;
        Q_EMIT canceled();
    }

Q_SIGNALS:
    void canceled();

private:
    std::optional<QString> m_reason;
};

// Operations take the token as a shared pointer so that it outlives the request whoever
// drops it first; a null token never cancels.
using CancelTokenPtr = std::shared_ptr<CancelToken>;

inline bool isCanceled(const CancelTokenPtr& token)
{
    return token && token->isCanceled();
}

} // namespace wendaro
