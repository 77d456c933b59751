// Two instances on loopback, each with its own identity, preferences and server: A pairs
// with B and downloads B's files through a browser's download manager; the copies match
// byte for byte, and canceling or closing leaves nothing behind.

#include "core/paired/favorite_devices_notifier.h"
#include "core/platform/keep_awake.h"
#include "core/platform/linux_platform_services.h"
#include "core/platform/platform_channel.h"
#include "core/settings/settings_notifier.h"
#include "discovery/pairing/client_paired_connection.h"
#include "discovery/pairing/client_pairing_service.h"
#include "e2e/two_instances.h"
#include "hosting/roots/shared_folder_editing.h"
#include "hosting/routes/host_pairing_handlers.h"
#include "hosting/server/server_notifier.h"
#include "hosting/support/host_discovery_script.h"
#include "transfers/api/client_test_fixture.h"
#include "transfers/downloads/download_manager.h"

#include <gtest/gtest.h>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>

namespace wendaro {
namespace {

using namespace wendaro::testing;
using namespace std::chrono_literals;

// Creates any missing parent folders and hashes the bytes as they are written, so the result is
// the raw SHA-256 digest of what was sent to the file, without reading it back. An empty array
// means the file could not be opened; callers with a single big file assert against that.
QByteArray writeRandomFile(const QString& path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The uninitialized megabyte is overwritten in full by each pass before anything is written
    // from it. Its length is a multiple of four, so filling it as 32-bit numbers leaves no gap at
    // the end.
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (qint64 written = 0; written < size;) {
        // The last pass is cut to what remains: a size of 1037 writes only the first 1037 bytes of
        // one block, while 100 MiB takes exactly 100 full blocks.
        const qint64 n = std::min<qint64>(block.size(), size - written);
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
        file.write(block.constData(), n);
        hash.addData(QByteArrayView(block.constData(), n));
        written += n;
    }
    return hash.result();
}

// Streams the file through the hash instead of loading it whole. A file that can't be opened or
// read gives an empty array, which can never equal a real 32-byte digest, so a missing copy fails
// the comparison.
QByteArray sha256Of(const QString& path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    return file.open(QIODevice::ReadOnly) && hash.addData(&file) ? hash.result() : QByteArray();
}

// Hidden files are included, so a partial file whose name starts with a dot is found too. A folder
// that doesn't exist also gives an empty list, so an empty result alone doesn't prove the folder
// is there.
QStringList partFilesBelow(const QString& folder)
{
    QStringList parts;
    QDirIterator it(
        folder, { QStringLiteral("*.part") }, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        parts.append(it.next());
    return parts;
}

TEST(DownloadManagerTwoInstances, FilesAndTreesArriveWholeAndCancelAndCloseLeaveNothing)
{
    macosChannel().setHandler(std::make_shared<LinuxPlatformServices>());
    Instance a(clientSideIdentity(), QStringLiteral("Laptop"), 41294);
    Instance b(hostSideIdentity(), QStringLiteral("Desktop"), 41295);
    ASSERT_EQ(a.port, 41294);
    ASSERT_EQ(b.port, 41295);
    // The test later counts 201 history records, so the depth must be at least that.
    runVoidTask(a.container->read(settingsProvider).setHistoryDepth(1000));

    const QString shared = testRoot() + QStringLiteral("/dl-shared");
    // 100 MiB keeps the transfer going long enough for the cancel and the close below to land in
    // the middle of it.
    const QByteArray bigHash = writeRandomFile(shared + "/big.bin", 100LL << 20);
    ASSERT_FALSE(bigHash.isEmpty());
    QHash<QString, QByteArray> treeHashes; // by the local name the copy must get
    for (int i = 0; i < 200; ++i) {
        // Every tenth name holds characters this side stores as "_".
        const QString name
            = i % 10 == 0 ? QStringLiteral("f%1 a:b?.txt").arg(i) : QStringLiteral("f%1.txt").arg(i);
        // File 10 is "f10 a:b?.txt" on B, in d3 because 10 % 7 is 3, with 1370 bytes; its copy on
        // A must be called "f10 a_b_.txt". The number keeps each name unique across the seven
        // folders, so the map needs no folder in its key.
        const QString local = i % 10 == 0 ? QStringLiteral("f%1 a_b_.txt").arg(i) : name;
        treeHashes.insert(local,
            writeRandomFile(shared + QStringLiteral("/tree/d%1/%2").arg(i % 7).arg(name), 1000 + i * 37));
    }
    runVoidTask(addSharedFolderPath(b.container->read(settingsProvider), shared));

    ASSERT_TRUE(runTask(a.container->read(pairingServiceProvider).sendPairRequest(b.asPeer(), false), 30s));
    const std::optional<BrowseSession> session = runTask(connectPairedDevice(*a.container, b.asPeer()));
    ASSERT_TRUE(session);
    const FileRootDto root = session->roots[0];
    const FileListDto top = runTask(session->source->list(root.id, "", nullptr));
    ASSERT_EQ(top.entries.size(), 2);
    // The folder is expected ahead of the file, although "big.bin" sorts before "tree" by name.
    // The name check below stops the test if that order changes.
    const FileEntryDto tree = top.entries[0];
    const FileEntryDto big = top.entries[1];
    ASSERT_EQ(big.name, QStringLiteral("big.bin"));

    DownloadManagerOptions options;
    // Short enough to wait for, yet long enough that the folder can still be seen right after the
    // close at the end of the test.
    options.sessionDeleteDelay = 300ms;
    auto keepAwake = std::make_shared<KeepAwake>(nullptr);
    DownloadManager downloads(session->source, keepAwake, options);

    // Canceled mid-stream: no task, no ".part", no history record.
    ASSERT_TRUE(downloads.enqueueDownload(root, big));
    // Waiting for the first bytes makes sure the cancel hits a transfer in progress and not one
    // that is still waiting to start.
    ASSERT_TRUE(spinUntil([&] {
        const auto task = downloads.findDownloadTask(big);
        return task && task->receivedBytes > 0;
    }));
    downloads.cancelDownload(big);
    // The cancel may still be unwinding when the call returns, so the checks for a leftover task
    // and partial file wait until nothing runs.
    ASSERT_TRUE(spinUntil([&] { return downloads.runningCount() == 0; }, 30s));
    EXPECT_FALSE(downloads.findDownloadTask(big));
    const QString sessionFolder = *downloads.sessionFolderPath();
    EXPECT_TRUE(partFilesBelow(sessionFolder).isEmpty());

    // Asking for the same entry again also shows that a canceled attempt doesn't block a new one.
    const std::optional<QString> bigCopy = runTask(downloads.ensureDownloaded(root, big), 120s);
    ASSERT_TRUE(bigCopy);
    EXPECT_EQ(sha256Of(*bigCopy), bigHash);

    runVoidTask(downloads.downloadFolder(root, tree), 60s);
    ASSERT_TRUE(
        spinUntil([&] { return downloads.runningCount() == 0 && !downloads.findDownloadBatch(tree); }, 120s));
    QDirIterator copies(sessionFolder, QDir::Files, QDirIterator::Subdirectories);
    QHash<QString, QByteArray> copied;
    while (copies.hasNext()) {
        const QString path = copies.next();
        // The big copy has been checked already and the lock file is no download; everything else
        // must belong to the tree.
        if (path != *bigCopy && !path.endsWith(QLatin1String("/.lock")))
            copied.insert(QFileInfo(path).fileName(), sha256Of(path));
    }
    // Equal maps mean no name is missing or extra and each digest matches. The keys are bare file
    // names, so the folder layout is not compared.
    EXPECT_EQ(copied, treeHashes);
    EXPECT_TRUE(partFilesBelow(sessionFolder).isEmpty());

    // One record per downloaded file, none for the canceled attempt.
    ASSERT_TRUE(spinUntil([&] { return a.history().size() == 201; }));
    // 200 tree files and the big one. The set proves the 201 records name different files, which
    // the count alone would not.
    QSet<QString> recorded;
    for (const RecentFileEntry& entry : a.history()) {
        EXPECT_EQ(entry.action, RecentFileAction::download);
        EXPECT_EQ(entry.count, 1);
        recorded.insert(entry.relativePath);
    }
    EXPECT_EQ(recorded.size(), 201);

    // Closing during a download cancels it; the session folder goes after the delay.
    const std::optional<QString> removed = *bigCopy;
    // With the local copy gone, the next request has to fetch the file again.
    ASSERT_TRUE(QFile::remove(*removed));
    // A QCoro task starts running when it is called, so the transfer proceeds while this one is
    // held and awaited only after the close.
    auto again = downloads.ensureDownloaded(root, big);
    ASSERT_TRUE(spinUntil([&] {
        const auto task = downloads.findDownloadTask(big);
        return task && task->receivedBytes > 0;
    }));
    runVoidTask(downloads.closeDownloadManager(), 30s);
    // The caller that was still waiting gets an empty result instead of hanging.
    EXPECT_EQ(runTask(std::move(again)), std::nullopt);
    EXPECT_TRUE(partFilesBelow(sessionFolder).isEmpty());
    EXPECT_TRUE(QFileInfo(sessionFolder).isDir());
    EXPECT_TRUE(spinUntil([&] { return !QFileInfo::exists(sessionFolder); }));
}

// The host's program quits half-way through a download: the task stays failed for a retry,
// its ".part" gone, and its row can say the connection was closed rather than only that the
// download was interrupted.
TEST(DownloadManagerTwoInstances, AHostThatStopsHalfWayLeavesAFailedTaskThatSaysWhy)
{
    macosChannel().setHandler(std::make_shared<LinuxPlatformServices>());
    Instance a(clientSideIdentity(), QStringLiteral("Laptop"), 41306);
    Instance b(hostSideIdentity(), QStringLiteral("Desktop"), 41307);
    ASSERT_EQ(b.port, 41307);
    const QString shared = testRoot() + QStringLiteral("/dl-stopped");
    ASSERT_FALSE(writeRandomFile(shared + "/big.bin", 200LL << 20).isEmpty());
    runVoidTask(addSharedFolderPath(b.container->read(settingsProvider), shared));
    ASSERT_TRUE(runTask(a.container->read(pairingServiceProvider).sendPairRequest(b.asPeer(), false), 30s));
    const std::optional<BrowseSession> session = runTask(connectPairedDevice(*a.container, b.asPeer()));
    ASSERT_TRUE(session);
    const FileRootDto root = session->roots[0];
    // An empty listing gives a default entry here, so the name check below fails cleanly instead
    // of the test reading out of range.
    const FileEntryDto big = runTask(session->source->list(root.id, "", nullptr)).entries.value(0);
    ASSERT_EQ(big.name, QStringLiteral("big.bin"));
    DownloadManager downloads(session->source, std::make_shared<KeepAwake>(nullptr));

    auto download = downloads.ensureDownloaded(root, big);
    ASSERT_TRUE(spinUntil([&] {
        const auto task = downloads.findDownloadTask(big);
        return task && task->receivedBytes > 0;
    }));
    runVoidTask(b.container->read(serverProvider).stopServer());
    EXPECT_EQ(runTask(std::move(download), 30s), std::nullopt);
    // Unlike a canceled download, a failed one stays findable with its status and error.
    const auto task = downloads.findDownloadTask(big);
    ASSERT_TRUE(task);
    EXPECT_EQ(task->status, DownloadStatus::failed);
    // If the listing gave no size, the limit would be 0 and the check would fail rather than pass
    // unnoticed.
    EXPECT_LT(task->receivedBytes, big.sizeBytes.value_or(0));
    EXPECT_EQ(task->error, QStringLiteral("Connection closed"));
    EXPECT_TRUE(partFilesBelow(*downloads.sessionFolderPath()).isEmpty());
    runVoidTask(downloads.closeDownloadManager(), 30s);
}

} // namespace
} // namespace wendaro
