#pragma once

#include <memory>
#include <optional>
#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>
#include <stdexcept>

namespace wendaro {

// The channel through which the application library reaches the services that need the
// operating system (bookmarks, hidden files, trash, open and reveal, window-on-top, launch
// at login). The shell installs the one handler at start-up; calls are in-process and
// asynchronous. Values are null, bool, QString, QStringList or QVariantMap; the arguments
// are a QVariantMap or null.
inline constexpr char kMacosChannelName[] = "wendaro/macos";

// Whether a channel value holds exactly this type (values are never converted).
inline bool holdsType(const QVariant& value, QMetaType::Type type)
{
    return value.metaType().id() == type;
}

// An error answer of the shell: a code, a message or none, and details that are always null.
class PlatformError : public std::runtime_error {
public:
    PlatformError(QString code, std::optional<QString> message);

    const QString& code() const { return m_code; }
    const std::optional<QString>& message() const { return m_message; }
    QVariant details() const { return {}; }

private:
    QString m_code;
    std::optional<QString> m_message;
};

// No handler answers the method: none is installed, or it does not know the method.
class MissingImplementationError : public std::runtime_error {
public:
    MissingImplementationError(const QString& method, const QString& channel);
};

// What a handler answers to one call.
struct ChannelReply {
    enum class Kind { value, error, notImplemented };

    static ChannelReply success(QVariant value = {}) { return { Kind::value, std::move(value), {}, {} }; }
    static ChannelReply failure(QString code, std::optional<QString> message = std::nullopt)
    {
        return { Kind::error, {}, std::move(code), std::move(message) };
    }
    static ChannelReply notImplemented() { return { Kind::notImplemented, {}, {}, {} }; }

    Kind kind = Kind::value;
    QVariant value;
    QString code;
    std::optional<QString> message;
};

class PlatformChannelHandler {
public:
    virtual ~PlatformChannelHandler() = default;
    virtual QCoro::Task<ChannelReply> handleMethodCall(QString method, QVariant arguments) = 0;
};

class PlatformChannel {
public:
    explicit PlatformChannel(QString name)
        : m_name(std::move(name))
    {
    }

    const QString& name() const { return m_name; }

    // Installs the handler (null removes it); a call in progress keeps the handler it began with.
    void setHandler(std::shared_ptr<PlatformChannelHandler> handler) { m_handler = std::move(handler); }
    const std::shared_ptr<PlatformChannelHandler>& handler() const { return m_handler; }

    // Answers the handler's value; throws PlatformError for an error answer and
    // MissingImplementationError when no handler answers the method.
    QCoro::Task<QVariant> invokeMethod(QString method, QVariant arguments = {});

private:
    QString m_name;
    std::shared_ptr<PlatformChannelHandler> m_handler;
};

// The process-wide channel "wendaro/macos".
PlatformChannel& macosChannel();

} // namespace wendaro
