// The download manager's side of the download benchmark: "identity" makes the client's
// identity (stored in a preferences file, and as PEM files for curl), "fetch" downloads
// one file of the benchmark host through a download manager and prints the seconds it
// took and the growth of this process's resident memory during it (or, with --read-only, only
// reads the content stream).

#include "core/identity/device_info.h"
#include "core/identity/pem_text.h"
#include "core/identity/security_context_generator.h"
#include "core/identity/security_context_store.h"
#include "core/persistence/persistence_service.h"
#include "core/platform/keep_awake.h"
#include "core/providers/provider_container.h"
#include "transfers/downloads/download_manager.h"
#include "transfers/remote/remote_file_source.h"

#include <cstdio>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

using namespace wendaro;

namespace {

// A command-line client whose two modes both open the preferences file named by --prefs: one saves
// a new identity there, the other builds its persistence service on it to download. Options are
// looked up by name, and one that is absent or has no value after it yields the fallback, normally
// an empty string, instead of an error. The chosen mode runs as a coroutine started from the event
// loop, and runAndQuit turns its result or exception into the exit code. Figures go to standard
// output and failures to standard error.
QString argumentOf(const QStringList& arguments, const QString& name, const QString& fallback = {})
{
    const qsizetype index = arguments.indexOf(name);
    return index >= 0 && index + 1 < arguments.size() ? arguments[index + 1] : fallback;
}

// A field of /proc/self/status in KiB.
qint64 statusKib(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field)) {
            // The field is passed with its colon, so for "VmRSS:", a tab and "5120 kB" the cut at
            // 7 drops the name and the tab, and the first word left is 5120.
            return line.mid(qstrlen(field) + 1).trimmed().split(' ').first().toLongLong();
        }
    }
    return -1;
}

// The text passed here is ASCII, one byte per character, which is why the bytes written can be
// compared with the text's length. Existing content is replaced.
bool writeText(const QString& path, const QString& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toLatin1()) == text.size();
}

QCoro::Task<int> makeIdentity(QStringList arguments)
{
    const StoredSecurityContext identity = generateSecurityContext();
    PreferencesStore store = PreferencesStore::open(argumentOf(arguments, QStringLiteral("--prefs")));
    co_await store.writeString(QString::fromLatin1(kPrivateKeyPreference), identity.privateKey);
    co_await store.writeString(QString::fromLatin1(kCertificatePreference), identity.certificate);
    co_await store.writeString(QString::fromLatin1(kFingerprintPreference), identity.certificateHash);
    // The key file is written only after the certificate file succeeded. The hash is printed in
    // either case, so the exit code is what tells a caller whether both files were written.
    const bool written = writeText(argumentOf(arguments, QStringLiteral("--cert")),
                             certificatePem(pemBody(identity.certificate)))
        && writeText(
            argumentOf(arguments, QStringLiteral("--key")), rsaPrivateKeyPem(pemBody(identity.privateKey)));
    std::printf("%s\n", qPrintable(identity.certificateHash));
    co_return written ? 0 : 1;
}

// Describes the host by hand, as a device and as a paired entry with the same address, port and
// fingerprint, so no discovery or pairing runs first. The arguments are taken by value because the
// coroutine may still need them after its caller has returned.
QCoro::Task<int> fetch(QStringList arguments)
{
    auto persistence = std::make_shared<PersistenceService>(
        PreferencesStore::open(argumentOf(arguments, QStringLiteral("--prefs"))));
    // Declared before the source and the manager, since the source is given this container and
    // locals are destroyed in reverse order.
    ProviderContainer container({ persistenceProvider.overrideWithValue(persistence),
        deviceRawInfoProvider.overrideWithValue(std::make_shared<DeviceInfo>(
            DeviceInfo { DeviceType::linux, QStringLiteral("Bench client") })) });
    const int port = argumentOf(arguments, QStringLiteral("--port")).toInt();
    const QString fingerprint = argumentOf(arguments, QStringLiteral("--server-fingerprint")).toLower();
    Device device;
    device.ip = QStringLiteral("127.0.0.1");
    device.port = port;
    device.fingerprint = fingerprint;
    device.alias = QStringLiteral("Bench host");
    device.deviceType = DeviceType::linux;
    FavoriteDevice favorite;
    favorite.id = QStringLiteral("bench-client");
    favorite.fingerprint = fingerprint;
    favorite.ip = device.ip;
    favorite.port = port;
    favorite.alias = device.alias;
    favorite.deviceType = DeviceType::linux;
    favorite.pairId = QStringLiteral("bench-pair");
    auto source = std::make_shared<RemoteFileSource>(container, device, favorite, noReconnect());
    DownloadManager downloads(source, std::make_shared<KeepAwake>(nullptr));

    const QString path = argumentOf(arguments, QStringLiteral("--path"));
    // Must be the file's exact length, because the finished copy is checked against it. Text that
    // is not a number becomes 0, and then only an empty copy would pass.
    const qint64 size = argumentOf(arguments, QStringLiteral("--size")).toLongLong();
    const FileRootDto root { QStringLiteral("r1"), QStringLiteral("share"), std::nullopt };
    const FileEntryDto entry(root.id, path, path, FileEntryKind::file, QString(), size);

    if (arguments.contains(QStringLiteral("--read-only"))) {
        // The client's stream alone, without the manager and the disk: "read-only", the seconds,
        // the bytes and the chunks they came in.
        QElapsedTimer timer;
        timer.start();
        auto read = source->readContent(root, entry, FileContentPurpose::download, nullptr);
        FileContentStream content = co_await read;
        qint64 received = 0;
        qint64 chunks = 0;
        while (true) {
            auto next = content.chunks->next();
            const std::optional<QByteArray> chunk = co_await next;
            // The stream ends with no value at all; an empty chunk would not end the loop and
            // would still be counted.
            if (!chunk) {
                break;
            }
            received += chunk->size();
            ++chunks;
        }
        std::printf("read-only %.3f %lld %lld\n", double(timer.nsecsElapsed()) / 1e9,
            static_cast<long long>(received), static_cast<long long>(chunks));
        co_return 0;
    }
    // On Linux, writing 5 here resets the peak resident size (VmHWM) to the current one. It has to
    // happen before the download, or the peak could date from program start.
    writeText(QStringLiteral("/proc/self/clear_refs"), QStringLiteral("5"));
    const qint64 before = statusKib("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    auto download = downloads.ensureDownloaded(root, entry);
    const std::optional<QString> copy = co_await download;
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    // The peak is read instead of the current size, so memory the download used and gave back
    // still counts: 40000 KiB before and a peak of 46000 print 6000.
    const qint64 peak = statusKib("VmHWM:");
    if (!copy || QFileInfo(*copy).size() != size) {
        std::fprintf(stderr, "download failed\n");
        co_return 1;
    }
    std::printf("%s %.3f %lld\n", qPrintable(*copy), seconds, static_cast<long long>(peak - before));
    // Closing comes after the figures are taken, so its time is not part of the result.
    auto close = downloads.closeDownloadManager();
    co_await close;
    co_return 0;
}

QCoro::Task<void> runAndQuit(QCoro::Task<int> task)
{
    // Stays 1 when the task throws, so an exception ends the process with a failure code.
    int code = 1;
    try {
        code = co_await task;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "failed: %s\n", error.what());
    }
    QCoreApplication::exit(code);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const QString mode = arguments.value(1);
    if (mode != QLatin1String("identity") && mode != QLatin1String("fetch")) {
        std::fprintf(stderr,
            "usage: %s identity --prefs FILE --cert CERT.pem --key KEY.pem\n"
            "       %s fetch --prefs FILE --port N --server-fingerprint SHA --path FILE --size BYTES "
            "[--read-only]\n",
            argv[0], argv[0]);
        return 64;
    }
    // QCoreApplication::exit has no effect before exec runs, and a QCoro task starts as soon as it
    // is called. Starting it from a zero timer makes sure the loop is running even if the task
    // finishes without ever waiting.
    QTimer::singleShot(0, &app, [&] {
        auto task = mode == QLatin1String("identity") ? makeIdentity(arguments) : fetch(arguments);
        runAndQuit(std::move(task));
    });
    return app.exec();
}
