/*
 * Asks the desktop portal over D-Bus for the accent colour and derives a light colour scheme from
 * it. The call is asynchronous with a short timeout, and a missing bus, an error reply or an
 * unusable value each end in an empty result instead of an exception. Progress goes to stderr.
 */
#include "core/startup/dynamic_colors_detection.h"

#include <cstdio>
#include <QCoro/QCoroSignal>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QtDebug>

namespace wendaro {

namespace {

// A desktop without the portal must not hold up the start.
constexpr int kPortalTimeoutMs = 250;

void printLine(const char* text)
{
    std::fprintf(stderr, "%s\n", text);
}

// The portal answers (ddd) in 0..1, wrapped in one or two variants depending on its version;
// a value outside 0..1 means "not set".
std::optional<ArgbColor> accentFromReply(const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return std::nullopt;
    }
    QVariant value = reply.arguments().constFirst();
    // Unwraps as many variant layers as there are, so that one and two layers end at the same
    // inner value.
    while (value.canConvert<QDBusVariant>() && value.metaType() == QMetaType::fromType<QDBusVariant>()) {
        value = value.value<QDBusVariant>().variant();
    }
    // QtDBus hands over a structure without a registered type as a QDBusArgument still to be read;
    // another type here means the reply is not the expected triple.
    if (value.metaType() != QMetaType::fromType<QDBusArgument>()) {
        return std::nullopt;
    }
    const QDBusArgument argument = value.value<QDBusArgument>();
    double red = -1, green = -1, blue = -1;
    argument.beginStructure();
    argument >> red >> green >> blue;
    argument.endStructure();
    // Both comparisons are false for NaN, so it is rejected like a value out of range.
    const auto inRange = [](double v) { return v >= 0.0 && v <= 1.0; };
    if (!inRange(red) || !inRange(green) || !inRange(blue)) {
        return std::nullopt;
    }
    // Adding 0.5 before the cut to int rounds to nearest: 0.5 gives 127.5, then 128, while 1.0
    // gives 255.5 and stays at 255.
    return ArgbColor::fromChannels(255, int(red * 255 + 0.5), int(green * 255 + 0.5), int(blue * 255 + 0.5));
}

} // namespace

QCoro::Task<OptionalDynamicColors> detectDynamicColors(QDBusConnection bus)
{
    printLine("Core palette unavailable on this platform");
    if (!bus.isConnected()) {
        printLine("Accent color unavailable: no session bus");
        co_return std::nullopt;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
        QStringLiteral("/org/freedesktop/portal/desktop"), QStringLiteral("org.freedesktop.portal.Settings"),
        QStringLiteral("Read"));
    call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("accent-color");
    QDBusPendingCallWatcher watcher(bus.asyncCall(call, kPortalTimeoutMs));
    if (!watcher.isFinished()) {
        co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    }
    const QDBusMessage reply = watcher.reply();
    // A timeout also arrives as an error message, so a silent portal ends here.
    if (reply.type() == QDBusMessage::ErrorMessage) {
        printLine("Accent color unavailable");
        co_return std::nullopt;
    }
    const std::optional<ArgbColor> accent = accentFromReply(reply);
    if (!accent) {
        co_return std::nullopt;
    }
    printLine("Accent color detected");
    // Light is enough for dark themes too, because themeSeed takes only the primary colour from
    // this scheme.
    co_return DynamicColors { colorSchemeFromSeed(*accent, Brightness::light) };
}

} // namespace wendaro
