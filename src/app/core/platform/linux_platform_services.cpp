#include "core/platform/linux_platform_services.h"

#include "core/async/file_work.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <optional>
#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <sys/stat.h>
#include <system_error>

namespace wendaro {
namespace {

// A ".hidden" list larger than this is read only this far.
constexpr qint64 kHiddenListReadLimit = 1024 * 1024;

std::optional<QString> textArgument(const QVariantMap& arguments, const char* key)
{
    const QVariant value = arguments.value(QString::fromLatin1(key));
    if (!holdsType(value, QMetaType::QString)) {
        return std::nullopt;
    }
    return value.toString();
}

std::optional<QString> nonEmptyPath(const QVariantMap& arguments)
{
    std::optional<QString> path = textArgument(arguments, "path");
    if (path && path->isEmpty()) {
        return std::nullopt;
    }
    return path;
}

// Relative paths are taken relative to the current folder; "." and ".." parts go.
QString absolutePath(const QString& path)
{
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

// The system's description of why the item cannot be reached, or nothing when it exists.
std::optional<QString> statFailure(const QString& path)
{
    struct stat status { };
    if (::stat(QFile::encodeName(path).constData(), &status) == 0) {
        return std::nullopt;
    }
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Standard Base64 with its padding and nothing else: no line breaks, no missing "=".
std::optional<QByteArray> strictBase64(const QString& text)
{
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
        text.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return std::nullopt;
    }
    return std::move(decoded.decoded);
}

bool itemExists(const QFileInfo& info)
{
    return info.exists() || info.isSymLink();
}

// The names a folder's ".hidden" file lists, one per line. Only a regular file is read, so
// that a pipe or a device placed under that name cannot stall the caller.
QSet<QString> hiddenListNames(const QString& folderPath)
{
    const QFileInfo info(folderPath + QStringLiteral("/.hidden"));
    QSet<QString> names;
    if (!info.isFile()) {
        return names;
    }
    QFile file(info.filePath());
    if (!file.open(QIODevice::ReadOnly)) {
        return names;
    }
    for (QByteArray line : file.read(kHiddenListReadLimit).split('\n')) {
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        if (!line.isEmpty()) {
            names.insert(QFile::decodeName(line));
        }
    }
    return names;
}

bool isHiddenName(const QString& name, const QSet<QString>& listedHidden)
{
    return name.startsWith(QLatin1Char('.')) || listedHidden.contains(name);
}

ChannelReply badArguments(const char* message)
{
    return ChannelReply::failure(QStringLiteral("badArguments"), QString::fromLatin1(message));
}

ChannelReply trashUnavailable()
{
    return ChannelReply::failure(QStringLiteral("trash-unavailable"));
}

ChannelReply getHiddenFileNamesAnswer(const QVariantMap& arguments)
{
    const std::optional<QString> path = nonEmptyPath(arguments);
    if (!path) {
        return badArguments("getHiddenFileNames requires a non-empty path");
    }
    const auto directoryReadFailed = [](int error) {
        return ChannelReply::failure(QStringLiteral("directory-read-failed"),
            QString::fromLocal8Bit(std::error_code(error, std::generic_category()).message()));
    };
    // Read name by name with no path built per entry: a large folder is listed right after,
    // and only the few names that may be hidden are decoded.
    const std::unique_ptr<DIR, int (*)(DIR*)> folder(
        ::opendir(QFile::encodeName(*path).constData()), &::closedir);
    if (!folder) {
        return directoryReadFailed(errno);
    }
    const QSet<QString> listedHidden = hiddenListNames(*path);
    QStringList hidden;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(folder.get());
        if (!entry) {
            if (errno != 0) {
                return directoryReadFailed(errno);
            }
            break;
        }
        const char* encoded = entry->d_name;
        if (encoded[0] == '.' && (encoded[1] == '\0' || (encoded[1] == '.' && encoded[2] == '\0'))) {
            continue;
        }
        if (encoded[0] != '.' && listedHidden.isEmpty()) {
            continue;
        }
        const QString name = QFile::decodeName(encoded);
        if (isHiddenName(name, listedHidden)) {
            hidden.append(name);
        }
    }
    return ChannelReply::success(hidden);
}

ChannelReply isFileHiddenAnswer(const QVariantMap& arguments)
{
    const std::optional<QString> path = nonEmptyPath(arguments);
    if (!path) {
        return badArguments("isFileHidden requires a non-empty path");
    }
    const QFileInfo info(absolutePath(*path));
    const QString name = info.fileName();
    if (!itemExists(info) || name.isEmpty()) {
        return ChannelReply::success(false);
    }
    return ChannelReply::success(
        name.startsWith(QLatin1Char('.')) || hiddenListNames(info.path()).contains(name));
}

ChannelReply moveToTrashAnswer(const QVariantMap& arguments)
{
    const std::optional<QString> path = nonEmptyPath(arguments);
    if (!path) {
        return ChannelReply::failure(QStringLiteral("bad-arguments"));
    }
    // Without the data folder Qt's trash ends up relative to the current folder.
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataFolder.isEmpty() || !QDir().mkpath(dataFolder)) {
        return trashUnavailable();
    }
    const QString absolute = absolutePath(*path);
    QString pathInTrash;
    if (!QFile::moveToTrash(absolute, &pathInTrash)) {
        return trashUnavailable();
    }
    if (QDir::isRelativePath(pathInTrash)) {
        // Not a trash the desktop knows: put the item back where it was.
        QFile::rename(pathInTrash, absolute);
        return trashUnavailable();
    }
    return ChannelReply::success(true);
}

ChannelReply createSecurityScopedBookmarkAnswer(const QVariantMap& arguments)
{
    const std::optional<QString> path = textArgument(arguments, "path");
    if (!path) {
        return ChannelReply::failure(
            QStringLiteral("invalid-arguments"), QStringLiteral("A file path is required."));
    }
    const QString absolute = absolutePath(*path);
    if (const std::optional<QString> failure = statFailure(absolute)) {
        return ChannelReply::failure(QStringLiteral("bookmark-create-failed"), *failure);
    }
    return ChannelReply::success(QString::fromLatin1(QFile::encodeName(absolute).toBase64()));
}

// The item a bookmark names, found on a file worker: its path and the bookmark's bytes, or
// the failure to answer.
struct BookmarkTarget {
    std::optional<QString> path;
    QByteArray data;
    ChannelReply failure;
};

BookmarkTarget bookmarkTarget(const QVariantMap& arguments)
{
    BookmarkTarget target;
    const std::optional<QString> data = textArgument(arguments, "bookmarkData");
    const std::optional<QByteArray> decoded = data ? strictBase64(*data) : std::nullopt;
    if (!decoded) {
        target.failure = ChannelReply::failure(
            QStringLiteral("invalid-arguments"), QStringLiteral("Bookmark data is required."));
        return target;
    }
    const QString storedPath = QFile::decodeName(*decoded);
    if (!QDir::isAbsolutePath(storedPath)) {
        target.failure = ChannelReply::failure(QStringLiteral("bookmark-resolve-failed"),
            QStringLiteral("The bookmark does not hold an absolute path."));
        return target;
    }
    const QString path = QDir::cleanPath(storedPath);
    if (const std::optional<QString> failure = statFailure(path)) {
        target.failure = ChannelReply::failure(QStringLiteral("bookmark-resolve-failed"), *failure);
        return target;
    }
    target.path = path;
    target.data = *decoded;
    return target;
}

using FileSystemAnswer = ChannelReply (*)(const QVariantMap&);

// The answers that read folders, read an item's status or move items, run on the file-work
// pool: a large folder or a slow disk never holds up the event loop.
FileSystemAnswer fileSystemAnswer(const QString& method)
{
    if (method == QLatin1String("getHiddenFileNames")) {
        return &getHiddenFileNamesAnswer;
    }
    if (method == QLatin1String("isFileHidden")) {
        return &isFileHiddenAnswer;
    }
    if (method == QLatin1String("moveToTrash")) {
        return &moveToTrashAnswer;
    }
    if (method == QLatin1String("createSecurityScopedBookmark")) {
        return &createSecurityScopedBookmarkAnswer;
    }
    return nullptr;
}

} // namespace

LinuxPlatformServices::LinuxPlatformServices(std::shared_ptr<DesktopIntegration> desktop)
    : m_desktop(std::move(desktop))
{
}

void LinuxPlatformServices::setWindowOnTopHook(std::function<bool()> isAppWindowOnTop)
{
    m_isAppWindowOnTop = std::move(isAppWindowOnTop);
}

void LinuxPlatformServices::setLaunchAtLoginHooks(
    std::function<bool()> isEnabled, std::function<void(bool)> enable)
{
    m_launchAtLoginIsEnabled = std::move(isEnabled);
    m_launchAtLoginEnable = std::move(enable);
}

qint64 LinuxPlatformServices::securityScopedAccessCount(const QString& path) const
{
    return m_securityScopedUrls.value(path, 0);
}

QCoro::Task<ChannelReply> LinuxPlatformServices::handleMethodCall(QString method, QVariant arguments)
{
    // Arguments that are not a map count as a map without the expected keys.
    const QVariantMap map = holdsType(arguments, QMetaType::QVariantMap) ? arguments.toMap() : QVariantMap {};
    if (method == QLatin1String("revealFile")) {
        co_return co_await revealFile(map);
    }
    if (method == QLatin1String("resolveSecurityScopedBookmark")) {
        // Its status is read on a file worker, its use counted here.
        co_return co_await resolveSecurityScopedBookmark(map);
    }
    if (const FileSystemAnswer answer = fileSystemAnswer(method)) {
        auto work = runFileWork([answer, map] { return answer(map); });
        co_return co_await work;
    }
    co_return answerAtOnce(method, map);
}

ChannelReply LinuxPlatformServices::answerAtOnce(const QString& method, const QVariantMap& arguments)
{
    using Answer = ChannelReply (LinuxPlatformServices::*)(const QVariantMap&);
    static const QHash<QString, Answer> answers {
        { QStringLiteral("isAppWindowOnTop"), &LinuxPlatformServices::isAppWindowOnTop },
        { QStringLiteral("launchAtLoginIsEnabled"), &LinuxPlatformServices::launchAtLoginIsEnabled },
        { QStringLiteral("launchAtLoginEnable"), &LinuxPlatformServices::launchAtLoginEnable },
        { QStringLiteral("openFile"), &LinuxPlatformServices::openFile },
        { QStringLiteral("stopSecurityScopedBookmarkAccess"),
            &LinuxPlatformServices::stopSecurityScopedBookmarkAccess },
    };
    const Answer answer = answers.value(method);
    return answer ? (this->*answer)(arguments) : ChannelReply::notImplemented();
}

ChannelReply LinuxPlatformServices::isAppWindowOnTop(const QVariantMap&)
{
    return ChannelReply::success(m_isAppWindowOnTop ? m_isAppWindowOnTop() : false);
}

ChannelReply LinuxPlatformServices::launchAtLoginIsEnabled(const QVariantMap&)
{
    return ChannelReply::success(m_launchAtLoginIsEnabled ? m_launchAtLoginIsEnabled() : false);
}

ChannelReply LinuxPlatformServices::launchAtLoginEnable(const QVariantMap& arguments)
{
    const QVariant enable = arguments.value(QStringLiteral("enable"));
    // Failures of the switch are the hook's to log; the caller asks again to learn the outcome.
    if (holdsType(enable, QMetaType::Bool) && m_launchAtLoginEnable) {
        m_launchAtLoginEnable(enable.toBool());
    }
    return ChannelReply::success();
}

ChannelReply LinuxPlatformServices::openFile(const QVariantMap& arguments)
{
    const std::optional<QString> path = nonEmptyPath(arguments);
    if (!path) {
        return badArguments("openFile requires a non-empty path");
    }
    // The desktop's opener reports success for any path it could hand on, so a missing
    // item is answered here.
    const QString absolute = absolutePath(*path);
    if (!itemExists(QFileInfo(absolute))) {
        return ChannelReply::success(false);
    }
    return ChannelReply::success(m_desktop->openUrl(QUrl::fromLocalFile(absolute)));
}

QCoro::Task<ChannelReply> LinuxPlatformServices::revealFile(QVariantMap arguments)
{
    const std::optional<QString> path = nonEmptyPath(arguments);
    const QFileInfo info(path ? absolutePath(*path) : QString());
    if (!path || !info.exists()) {
        co_return badArguments("revealFile requires an existing path");
    }
    const std::shared_ptr<DesktopIntegration> desktop = m_desktop;
    // True only when a file manager took the request to show the item selected. Opening the
    // folder instead would say nothing of what happened: the desktop's opener answers true
    // once it has started, whether or not anything could show a folder, and the caller
    // would then tell nobody that the item was never shown.
    const bool shown = co_await desktop->showItemInFileManager(QUrl::fromLocalFile(info.filePath()));
    co_return ChannelReply::success(shown);
}

QCoro::Task<ChannelReply> LinuxPlatformServices::resolveSecurityScopedBookmark(QVariantMap arguments)
{
    QFuture<BookmarkTarget> finding = runFileWork([arguments] { return bookmarkTarget(arguments); });
    const BookmarkTarget target = co_await finding;
    if (!target.path) {
        co_return target.failure;
    }
    ++m_securityScopedUrls[*target.path];
    QVariantMap resolved;
    resolved.insert(QStringLiteral("path"), *target.path);
    resolved.insert(QStringLiteral("bookmarkData"), QString::fromLatin1(target.data.toBase64()));
    resolved.insert(QStringLiteral("accessStarted"), true);
    resolved.insert(QStringLiteral("stale"), false);
    co_return ChannelReply::success(resolved);
}

ChannelReply LinuxPlatformServices::stopSecurityScopedBookmarkAccess(const QVariantMap& arguments)
{
    const std::optional<QString> path = textArgument(arguments, "path");
    if (path) {
        const auto entry = m_securityScopedUrls.find(*path);
        if (entry != m_securityScopedUrls.end() && --entry.value() <= 0) {
            m_securityScopedUrls.erase(entry);
        }
    }
    return ChannelReply::success();
}

} // namespace wendaro
