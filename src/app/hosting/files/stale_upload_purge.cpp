#include "hosting/files/stale_upload_purge.h"

#include "hosting/files/file_system_calls.h"
#include "hosting/files/root_access_scope.h"

#include <QCoro/QCoroTimer>
#include <vector>

namespace wendaro {

namespace {

// How many entries are handled before the event loop gets a turn.
constexpr int kEntriesPerTurn = 256;

qint64 nowMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Depth first, links not followed; folders are reopened from the root one by one, so the
// number of open descriptors stays small in wide trees.
QCoro::Task<void> purgeRoot(FileHostService service, QString rootRealPath, qint64 cutoffMicros)
{
    std::vector<QString> pending { QString() };
    int handled = 0;
    while (!pending.empty()) {
        const QString relativePath = pending.back();
        pending.pop_back();
        const HostFolder folder
            = checkEntryTypeAndContainment(rootRealPath, relativePath, ExpectedKind::directory)
                  .openAsFolder();
        for (const QString& name : folder.entryNames()) {
            if (++handled % kEntriesPerTurn == 0) {
                co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            }
            const std::optional<EntryStatus> status = folder.statusOf(name);
            if (!status) {
                continue;
            }
            if (status->type == EntryType::directory) {
                pending.push_back(joinRelativePath(relativePath, name));
            } else if (status->type == EntryType::file
                && name.startsWith(QLatin1String(kTempUploadPrefix), Qt::CaseInsensitive)
                && status->modifiedMicros < cutoffMicros) {
                throwIfFailed(service.fileSystem->remove(folder.fd(), HostFolder::encodeName(name), false),
                    QStringLiteral("Deletion failed"), folder.childPath(name));
            }
        }
    }
}

} // namespace

QCoro::Task<void> purgeStaleTempUploads(FileHostService service)
{
    const qint64 cutoff
        = nowMicros() - std::chrono::duration_cast<std::chrono::microseconds>(kStaleUploadAge).count();
    const QList<SharedRoot> roots = service.roots ? service.roots() : QList<SharedRoot>();
    for (const SharedRoot& root : roots) {
        try {
            co_await withRootAccess(service, root.id, [&](const SharedRoot&, const QString& realPath) {
                return purgeRoot(service, realPath, cutoff);
            });
        } catch (...) {
            // An unavailable root, or one that cannot be read, is simply not purged.
        }
    }
}

} // namespace wendaro
