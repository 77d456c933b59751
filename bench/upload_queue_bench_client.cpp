// The benchmark's uploading side: one file through the upload queue and the remote file
// source to the benchmark host, after a small warm-up upload that sets up the connection.
// Prints "seconds bytes growth_kib": the time of the big upload and the client's resident
// memory peak during it above the resident size before it.

#include "core/identity/device_info.h"
#include "core/identity/security_context_store.h"
#include "core/persistence/persistence_service.h"
#include "core/providers/provider_container.h"
#include "transfers/remote/remote_file_source.h"
#include "transfers/uploads/local_path_upload_file.h"
#include "transfers/uploads/upload_queue.h"

#include <cstdio>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

namespace wendaro {
namespace {

// Gives the item right after the name, whatever it is: for "--prefs --file x", asking for
// "--prefs" gives "--file". A name that is missing or comes last gives an empty string.
QString argumentOf(const QStringList& arguments, const QString& name)
{
    const qsizetype at = arguments.indexOf(name);
    return at >= 0 && at + 1 < arguments.size() ? arguments[at + 1] : QString();
}

QString fileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll().trimmed()) : QString();
}

// The key carries its colon, as in "VmRSS:". From the line "VmRSS:   5124 kB" the key is cut off,
// the rest trimmed and split at spaces, and 5124 returned. An unreadable file or an absent key
// gives 0.
qint64 statusKib(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qsizetype(qstrlen(key))).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// Both parameters are taken by value so that they live in the coroutine's frame across its
// suspensions. Each call builds a new queue, while the source is shared between the calls, which
// lets the measured upload follow the warm-up on the same source.
QCoro::Task<bool> uploadOnce(std::shared_ptr<FileSource> source, QString path)
{
    std::shared_ptr<LocalPathUploadFile> file = co_await makeLocalPathUploadFile(path);
    FileRootDto root;
    root.id = QStringLiteral("r1");
    root.name = QStringLiteral("share");
    UploadQueueTarget target { source, root, QString(), false, {} };
    std::shared_ptr<UploadQueue> queue = makeUploadQueue(target, nullptr, {}, { file });
    auto run = queue->runUploadBatch();
    co_await run;
    const UploadItemPtr item = queue->items().value(0);
    // The end of the batch does not mean success, so the status of its single item decides. The
    // failure goes to stderr, as stdout is kept for the result line.
    if (item->status != UploadItemStatus::uploaded)
        std::fprintf(stderr, "upload of %s ended %s: %s\n", qPrintable(path),
            qPrintable(enumName(item->status)), qPrintable(item->error.value_or(QString())));
    co_return item->status == UploadItemStatus::uploaded;
}

QCoro::Task<int> run(QStringList arguments)
{
    const QString prefs = argumentOf(arguments, QStringLiteral("--prefs"));
    PreferencesStore store = PreferencesStore::open(prefs);
    // The key, certificate and fingerprint are stored before the container below gets a
    // PersistenceService over this store.
    co_await store.writeString(
        QString::fromLatin1(kPrivateKeyPreference), fileText(argumentOf(arguments, "--key-b64")));
    co_await store.writeString(
        QString::fromLatin1(kCertificatePreference), fileText(argumentOf(arguments, "--cert-b64")));
    co_await store.writeString(
        QString::fromLatin1(kFingerprintPreference), argumentOf(arguments, "--fingerprint"));
    ProviderContainer container(std::vector<ProviderOverride> {
        persistenceProvider.overrideWithValue(std::make_shared<PersistenceService>(store)),
        deviceRawInfoProvider.overrideWithValue(std::make_shared<DeviceInfo>(
            DeviceInfo { DeviceType::linux, QStringLiteral("Bench client") })) });

    Device host { QStringLiteral("127.0.0.1"), argumentOf(arguments, "--port").toInt(),
        argumentOf(arguments, "--host-fingerprint").toLower(), QStringLiteral("Bench host"), std::nullopt,
        DeviceType::linux };
    FavoriteDevice favorite;
    favorite.id = QStringLiteral("bench-host");
    favorite.fingerprint = host.fingerprint;
    favorite.ip = host.ip;
    favorite.port = host.port;
    favorite.alias = host.alias;
    favorite.pairId = QStringLiteral("bench-pair");
    auto source = std::make_shared<RemoteFileSource>(container, host, favorite, noReconnect());

    if (!co_await uploadOnce(source, argumentOf(arguments, "--warmup")))
        co_return 1;
    const qint64 before = statusKib("VmRSS:");
    // Writing 5 here makes Linux reset the peak, VmHWM, to the current resident size. Without it,
    // a higher peak from start-up or the warm-up would count as growth of the big upload.
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
    // QFile buffers what is written, so closing it here makes the reset happen before the clock
    // starts.
    refs.close();
    QElapsedTimer clock;
    clock.start();
    const QString path = argumentOf(arguments, "--file");
    if (!co_await uploadOnce(source, path))
        co_return 1;
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    // The time was taken above, so reading the file size and the status is not part of it. With
    // 20000 KiB before and a peak of 26000, the growth printed is 6000.
    std::printf("%.3f %lld %lld\n", seconds, QFile(path).size(), statusKib("VmHWM:") - before);
    co_return 0;
}

} // namespace
} // namespace wendaro

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Deferred until the event loop runs, because a call to exit() before exec() has no effect.
    QTimer::singleShot(0, &app, [&] {
        // The lambda captures nothing and takes the arguments as a parameter: captures would die
        // with the temporary lambda at the first suspension, while parameters are kept in the
        // coroutine's frame.
        [](QStringList arguments) -> QCoro::Task<void> {
            // Stays 1 when run() throws, so an exception also ends the process with a failure
            // code.
            int code = 1;
            try {
                code = co_await wendaro::run(arguments);
            } catch (const std::exception& error) {
                std::fprintf(stderr, "upload bench failed: %s\n", error.what());
            }
            QCoreApplication::exit(code);
        }(QCoreApplication::arguments());
    });
    return app.exec();
}
