/*
 * Wraps each channel method in a typed coroutine: the arguments are packed into a map, the call
 * goes through macosChannel(), and the untyped answer is checked before it is returned. The
 * helpers at the top do the checking and treat null as "no answer", while a value of the wrong
 * type throws PlatformAnswerTypeError. Callers differ in which failures they absorb: open and
 * reveal turn a platform error into false, the trash turns it into its own error, and the window
 * test falls back on focus.
 */
#include "core/platform/platform_channel_client.h"

#include "core/platform/answer_within.h"
#include "core/platform/platform_channel.h"
#include "core/platform/trash_unavailable_error.h"

#include <QVariantMap>

namespace wendaro {
namespace {

QVariantMap pathArguments(const QString& path)
{
    return { { QStringLiteral("path"), path } };
}

[[noreturn]] void failType(const QString& method, const char* expected, const QVariant& answer)
{
    throw PlatformAnswerTypeError(
        (method + QStringLiteral(" answered ") + QString::fromLatin1(answer.typeName())
            + QStringLiteral(" where ") + QString::fromLatin1(expected) + QStringLiteral(" was expected"))
            .toStdString());
}

// The answer's value, nothing for null; a value of another type fails.
template <class T> std::optional<T> optionalAnswer(const QString& method, const QVariant& answer)
{
    if (answer.isNull()) {
        return std::nullopt;
    }
    // The types must match exactly, because QVariant would otherwise convert quietly: the text
    // "true" sent where a bool is expected fails here instead of reading as true.
    if (answer.metaType() != QMetaType::fromType<T>()) {
        failType(method, QMetaType::fromType<T>().name(), answer);
    }
    return answer.value<T>();
}

std::optional<bool> optionalBool(const QString& method, const QVariant& answer)
{
    return optionalAnswer<bool>(method, answer);
}

std::optional<QString> optionalString(const QString& method, const QVariant& answer)
{
    return optionalAnswer<QString>(method, answer);
}

QSet<QString> stringSet(const QString& method, const QVariant& answer)
{
    QSet<QString> names;
    if (answer.isNull()) {
        return names;
    }
    // A list may arrive in two forms. A QStringList is taken as it is, while a QVariantList has to
    // be checked element by element; in both, duplicates collapse in the set.
    if (holdsType(answer, QMetaType::QStringList)) {
        const QStringList list = answer.toStringList();
        return QSet<QString>(list.begin(), list.end());
    }
    if (!holdsType(answer, QMetaType::QVariantList)) {
        failType(method, "a list of strings", answer);
    }
    for (const QVariant& element : answer.toList()) {
        // One element that is not a string rejects the whole answer, so callers do not get a
        // partial set. The error text names the list's type, not the element's.
        if (!holdsType(element, QMetaType::QString)) {
            failType(method, "a list of strings", answer);
        }
        names.insert(element.toString());
    }
    return names;
}

// Only PlatformError becomes false here; a missing handler still throws. An answer that is null or
// not a bool also gives false, without the type error the other operations raise.
QCoro::Task<bool> trueWithin(QString method, QString path, std::chrono::milliseconds limit)
{
    std::optional<QVariant> answer;
    try {
        answer = co_await answerWithin(macosChannel().invokeMethod(method, pathArguments(path)), limit);
    } catch (const PlatformError&) {
        co_return false;
    }
    co_return answer&& holdsType(*answer, QMetaType::Bool) && answer->toBool();
}

} // namespace

QCoro::Task<std::optional<QString>> createBookmark(QString path)
{
    const QString method = QStringLiteral("createSecurityScopedBookmark");
    const QVariant answer = co_await macosChannel().invokeMethod(method, pathArguments(path));
    co_return optionalString(method, answer);
}

QCoro::Task<std::optional<ResolvedBookmark>> resolveBookmark(QString bookmarkData)
{
    const QString method = QStringLiteral("resolveSecurityScopedBookmark");
    QVariantMap arguments;
    arguments.insert(QStringLiteral("bookmarkData"), bookmarkData);
    const QVariant answer = co_await macosChannel().invokeMethod(method, arguments);
    if (answer.isNull()) {
        co_return std::nullopt;
    }
    if (!holdsType(answer, QMetaType::QVariantMap)) {
        failType(method, "a map", answer);
    }
    const QVariantMap map = answer.toMap();
    // A key absent from the map yields an invalid QVariant, which reads as null, so a missing path
    // and a null path are treated alike. A path of the wrong type throws instead.
    const std::optional<QString> path = optionalString(method, map.value(QStringLiteral("path")));
    const std::optional<QString> data = optionalString(method, map.value(QStringLiteral("bookmarkData")));
    if (!path || !data) {
        co_return std::nullopt;
    }
    ResolvedBookmark resolved;
    resolved.path = *path;
    resolved.bookmarkData = *data;
    resolved.accessStarted = optionalBool(method, map.value(QStringLiteral("accessStarted"))).value_or(false);
    resolved.stale = optionalBool(method, map.value(QStringLiteral("stale"))).value_or(false);
    co_return resolved;
}

QCoro::Task<void> stopBookmarkAccess(QString path)
{
    // The answer is ignored, but errors reach the caller.
    co_await macosChannel().invokeMethod(
        QStringLiteral("stopSecurityScopedBookmarkAccess"), pathArguments(path));
}

QCoro::Task<bool> isHiddenFile(QString path)
{
    const QString method = QStringLiteral("isFileHidden");
    const QVariant answer = co_await macosChannel().invokeMethod(method, pathArguments(path));
    co_return optionalBool(method, answer).value_or(false);
}

QCoro::Task<QSet<QString>> hiddenFileNames(QString folderPath)
{
    const QString method = QStringLiteral("getHiddenFileNames");
    const QVariant answer = co_await macosChannel().invokeMethod(method, pathArguments(folderPath));
    co_return stringSet(method, answer);
}

QCoro::Task<void> moveEntryToTrash(QString path)
{
    QVariant answer;
    try {
        answer = co_await macosChannel().invokeMethod(QStringLiteral("moveToTrash"), pathArguments(path));
    } catch (const PlatformError&) {
        throw TrashUnavailableError();
    }
    // The type is tested before the value, so a null answer or the text "true" counts as not
    // trashed.
    if (!holdsType(answer, QMetaType::Bool) || !answer.toBool()) {
        throw TrashUnavailableError();
    }
}

QCoro::Task<bool> openLocalFile(QString path, std::chrono::milliseconds limit)
{
    co_return co_await trueWithin(QStringLiteral("openFile"), std::move(path), limit);
}

QCoro::Task<bool> revealInFinder(QString path, std::chrono::milliseconds limit)
{
    co_return co_await trueWithin(QStringLiteral("revealFile"), std::move(path), limit);
}

QCoro::Task<bool> isWindowOnTop(QPointer<QWindow> window)
{
    if (!window || !window->isVisible() || window->windowStates().testFlag(Qt::WindowMinimized)) {
        co_return false;
    }
    const QString method = QStringLiteral("isAppWindowOnTop");
    bool failed = false;
    bool onTop = false;
    try {
        // The conversion sits inside the try block, so an answer of the wrong type also leads to
        // the focus fallback. A null answer is no failure and reads as false.
        onTop = optionalBool(method, co_await macosChannel().invokeMethod(method)).value_or(false);
    } catch (...) {
        failed = true;
    }
    if (failed) {
        // The window may have been destroyed while the call was pending; QPointer is then null, so
        // it is tested again before use.
        co_return window && window->isActive();
    }
    co_return onTop;
}

QCoro::Task<bool> launchAtLoginIsEnabled()
{
    const QString method = QStringLiteral("launchAtLoginIsEnabled");
    const QVariant answer = co_await macosChannel().invokeMethod(method);
    co_return optionalBool(method, answer).value_or(false);
}

QCoro::Task<void> launchAtLoginEnable(bool enable)
{
    QVariantMap arguments;
    arguments.insert(QStringLiteral("enable"), enable);
    co_await macosChannel().invokeMethod(QStringLiteral("launchAtLoginEnable"), arguments);
}

} // namespace wendaro
