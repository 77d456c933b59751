/*
 * Takes a drop from hover to a list of upload files. performDrop asks each item's reader for its
 * URL, and a value, an error, a refusal or a timeout all end in settle, which closes that item's
 * slot. Once no slot is open, complete passes the URLs found to processDroppedUris, which checks
 * the files through worker calls and runs the handler. m_busy spans this path and makes canAccept
 * refuse a second drop; m_mounted, cleared by dispose(), silences stateChanged and turns the
 * handover into a release.
 */
#include "transfers/uploads/file_drop_region.h"

#include "core/async/file_work.h"
#include "core/logging/logger.h"
#include "transfers/uploads/local_path_upload_file.h"

#include <qcoro/qcorofuture.h>
#include <QFileInfo>

namespace wendaro {
namespace {

const Logger& dropLogger()
{
    static const Logger logger(QStringLiteral("UploadFileDropRegion"));
    return logger;
}

QString describe(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

// One drop while its items are read: a slot per item, each settled once.
struct FileDropRegion::Drop {
    DropHandler onDrop;
    // nullopt stands both for an item not yet read and for one that gave no URL; `settled` tells
    // them apart.
    QList<std::optional<QUrl>> slots;
    QList<bool> settled;
    QList<std::shared_ptr<void>> timers;
    int unsettled = 0;
    bool finished = false;
};

FileDropRegion::FileDropRegion(std::shared_ptr<DropTimers> timers)
    : m_timers(std::move(timers))
{
}

// The region must be owned by a shared_ptr, since performDrop and processDroppedUris call
// shared_from_this().
std::shared_ptr<FileDropRegion> makeFileDropRegion(std::shared_ptr<DropTimers> timers)
{
    return std::make_shared<FileDropRegion>(std::move(timers));
}

void FileDropRegion::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    // A drop already being read goes on; only new drags are refused.
    if (!enabled)
        m_hovering = false;
    if (m_mounted)
        Q_EMIT stateChanged();
}

void FileDropRegion::setOverlayText(const QString& text)
{
    if (m_overlayText == text)
        return;
    m_overlayText = text;
    if (m_mounted)
        Q_EMIT stateChanged();
}

void FileDropRegion::setHovering(bool hovering)
{
    if (m_hovering == hovering)
        return;
    m_hovering = hovering;
    if (m_mounted)
        Q_EMIT stateChanged();
}

bool FileDropRegion::canAccept(const DragSession& session) const
{
    return m_enabled && !m_busy && !session.carriesLocalData && !session.items.isEmpty();
}

void FileDropRegion::dragEnter(const DragSession& session)
{
    if (canAccept(session))
        setHovering(true);
}

void FileDropRegion::dragLeave()
{
    setHovering(false);
}

void FileDropRegion::performDrop(const DragSession& session)
{
    if (!canAccept(session)) {
        setHovering(false);
        return;
    }
    auto drop = std::make_shared<Drop>();
    // Copied now, so a later setOnDrop affects the next drop only.
    drop->onDrop = m_onDrop;
    const int count = int(session.items.size());
    drop->slots.resize(count);
    drop->settled.fill(false, count);
    drop->timers.resize(count);
    drop->unsettled = count;
    // Set directly instead of through setHovering, so that hover and busy change under one signal,
    // sent before a reader can answer.
    m_hovering = false;
    m_busy = true;
    if (m_mounted)
        Q_EMIT stateChanged();

    const std::shared_ptr<FileDropRegion> self = shared_from_this();
    for (int i = 0; i < count; ++i) {
        const std::shared_ptr<DropItemReader>& reader = session.items[i];
        if (!reader) {
            settle(drop, i, std::nullopt);
            continue;
        }
        auto onValue = [self, drop, i](QUrl url) { self->settle(drop, i, url); };
        auto onError = [self, drop, i](QString error) {
            dropLogger().warning(QStringLiteral("Could not read a dropped file URI"), error);
            self->settle(drop, i, std::nullopt);
        };
        try {
            // A reader may call back and then still return false or throw; the second settle for
            // that item has no effect.
            if (!reader->request(onValue, onError)) {
                settle(drop, i, std::nullopt);
                continue;
            }
        } catch (const std::exception& error) {
            dropLogger().warning(QStringLiteral("Could not request a dropped file URI"),
                QString::fromUtf8(error.what()), QStringLiteral("(no stack trace)"));
            settle(drop, i, std::nullopt);
            continue;
        } catch (...) {
            dropLogger().warning(QStringLiteral("Could not request a dropped file URI"),
                QStringLiteral("unknown error"), QStringLiteral("(no stack trace)"));
            settle(drop, i, std::nullopt);
            continue;
        }
        // An item answered inside request() gets no timer, as settle has already run for it and
        // would not reset one.
        if (drop->settled[i])
            continue;
        // Each pending item has its own timer, started right after its request, so three silent
        // items run out after about 10 s together, not 30.
        drop->timers[i] = m_timers->start(kReadTimeoutMs, [self, drop, i] {
            dropLogger().warning(QStringLiteral("Timed out while reading a dropped file URI"));
            self->settle(drop, i, std::nullopt);
        });
    }
    if (count == 0)
        complete(drop);
}

void FileDropRegion::settle(const std::shared_ptr<Drop>& drop, int index, std::optional<QUrl> url)
{
    if (drop->settled[index])
        return;
    drop->settled[index] = true;
    drop->timers[index].reset();
    // Stored by index, not by arrival: if items 0 and 2 give URLs and item 1 fails, the list holds
    // the URLs of 0 and 2 in that order, even when 2 answered first.
    drop->slots[index] = std::move(url);
    --drop->unsettled;
    complete(drop);
}

void FileDropRegion::complete(const std::shared_ptr<Drop>& drop)
{
    if (drop->finished || drop->unsettled > 0)
        return;
    drop->finished = true;
    QList<QUrl> urls;
    for (const std::optional<QUrl>& url : drop->slots)
        if (url)
            urls.append(*url);
    processDroppedUris(urls, drop->onDrop);
}

QCoro::Task<void> FileDropRegion::processDroppedUris(QList<QUrl> urls, DropHandler onDrop)
{
    // Keeps the region alive across the awaits below.
    const std::shared_ptr<FileDropRegion> self = shared_from_this();
    QList<UploadSourceFilePtr> files;
    for (const QUrl& url : urls) {
        try {
            const QString path = url.toLocalFile();
            if (path.isEmpty())
                continue;
            QFuture<bool> checking = runFileWork([path] { return QFileInfo(path).isFile(); });
            const bool regular = co_await checking;
            if (!regular)
                continue;
            auto making = makeLocalPathUploadFile(path);
            std::shared_ptr<LocalPathUploadFile> file = co_await making;
            files.append(file);
        } catch (...) {
            dropLogger().warning(QStringLiteral("Could not process dropped URI ") + url.toString(),
                describe(std::current_exception()), QStringLiteral("(no stack trace)"));
        }
    }
    if (m_mounted) {
        // Cleared before the handler runs, so the handler finds the region ready for another drop.
        m_busy = false;
        Q_EMIT stateChanged();
    }
    if (!files.isEmpty()) {
        if (m_mounted && onDrop) {
            onDrop(files);
        } else {
            // Without a handler or a mounted owner nobody takes the files over, so they are
            // released here.
            for (const UploadSourceFilePtr& file : files) {
                auto releasing = file->release();
                co_await releasing;
            }
        }
    }
    Q_EMIT dropProcessed();
}

} // namespace wendaro
