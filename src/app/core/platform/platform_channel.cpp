/*
 * Carries a call to the installed handler and turns its reply into a plain value or an exception.
 * The handler reports failure as a reply kind, and invokeMethod alone decides which exception that
 * becomes. A missing handler and a handler that does not know the method end in the same exception
 * type.
 */
#include "core/platform/platform_channel.h"

namespace wendaro {
namespace {

std::string platformErrorText(const QString& code, const std::optional<QString>& message)
{
    return (QStringLiteral("PlatformError(") + code + QStringLiteral(", ")
        + message.value_or(QStringLiteral("null")) + QStringLiteral(", null)"))
        .toStdString();
}

} // namespace

// The base is initialised before the members, so the text is built while code and message still
// hold their contents.
PlatformError::PlatformError(QString code, std::optional<QString> message)
    : std::runtime_error(platformErrorText(code, message))
    , m_code(std::move(code))
    , m_message(std::move(message))
{
}

MissingImplementationError::MissingImplementationError(const QString& method, const QString& channel)
    : std::runtime_error((QStringLiteral("No implementation found for method ") + method
        + QStringLiteral(" on channel ") + channel)
                             .toStdString())
{
}

QCoro::Task<QVariant> PlatformChannel::invokeMethod(QString method, QVariant arguments)
{
    // The copy keeps the handler alive while its answer is pending.
    const std::shared_ptr<PlatformChannelHandler> handler = m_handler;
    if (!handler) {
        throw MissingImplementationError(method, m_name);
    }
    // Copied before the call suspends, so the error text below needs nothing from the channel
    // afterwards.
    const QString channelName = m_name;
    ChannelReply reply = co_await handler->handleMethodCall(method, std::move(arguments));
    switch (reply.kind) {
    case ChannelReply::Kind::value:
        co_return std::move(reply.value);
    case ChannelReply::Kind::error:
        throw PlatformError(std::move(reply.code), std::move(reply.message));
    case ChannelReply::Kind::notImplemented:
        break;
    }
    throw MissingImplementationError(method, channelName);
}

PlatformChannel& macosChannel()
{
    static PlatformChannel channel { QString::fromLatin1(kMacosChannelName) };
    return channel;
}

} // namespace wendaro
