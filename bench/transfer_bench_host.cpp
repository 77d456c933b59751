// The benchmark's host: "serve" answers the device routes (info, hello, pair, show; this
// host is discoverable and records no one) and the files API for one folder over TLS on
// loopback until it is killed; "lstat" times a bare lstat loop over a folder, the floor a listing is
// compared with. While serving, a 10 ms timer measures how late the event loop runs it; a
// line "reset" on standard input starts a new measurement, "report" prints the largest
// delay since as "probe <ms>".

#include "core/identity/certificate_fingerprint.h"
#include "core/paired/favorite_devices_notifier.h"
#include "core/persistence/persistence_service.h"
#include "core/platform/linux_platform_services.h"
#include "core/platform/platform_channel.h"
#include "core/providers/provider_container.h"
#include "core/records/files_api/file_list_json.h"
#include "core/settings/settings_notifier.h"
#include "hosting/files/directory_listing.h"
#include "hosting/http/http_server.h"
#include "hosting/http/request_router.h"
#include "hosting/routes/device_route_table.h"
#include "hosting/routes/files_api_controller.h"
#include "hosting/routes/files_api_host_services.h"
#include "hosting/routes/host_nearby_devices.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace wendaro;

namespace {

QString argumentOf(const QStringList& arguments, const QString& name, const QString& fallback = {})
{
    const qsizetype index = arguments.indexOf(name);
    return index >= 0 && index + 1 < arguments.size() ? arguments[index + 1] : fallback;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qFatal("cannot read %s", qPrintable(path));
    }
    return file.readAll();
}

// Median milliseconds of 21 passes of readdir + lstat over the folder.
int timeLstatLoop(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    std::vector<double> passes;
    for (int pass = 0; pass < 21; ++pass) {
        QElapsedTimer timer;
        timer.start();
        DIR* directory = ::opendir(path.constData());
        if (!directory) {
            std::fprintf(stderr, "cannot open %s\n", path.constData());
            return 1;
        }
        int count = 0;
        while (const dirent* entry = ::readdir(directory)) {
            struct stat status { };
            if (::fstatat(::dirfd(directory), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
                ++count;
            }
        }
        ::closedir(directory);
        passes.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (count == 0) {
            return 1;
        }
    }
    std::sort(passes.begin(), passes.end());
    std::printf("%.3f\n", passes[passes.size() / 2]);
    return 0;
}

// Where a listing's time goes: the folder read (listDirectory) and the JSON of its answer,
// then both as the list route makes them (listDirectoryJson), each the median of 11 passes,
// in ms.
QCoro::Task<void> timeListing(QString folder)
{
    const QString root = QDir(folder).canonicalPath();
    macosChannel().setHandler(std::make_shared<LinuxPlatformServices>());
    FileHostService service;
    const SharedRoot shared { QStringLiteral("r1"), QDir(root).dirName(), root,
        QDateTime::currentDateTimeUtc(), {} };
    service.roots = [shared] { return QList<SharedRoot> { shared }; };
    service.openRootAccess = [](SharedRoot root) -> QCoro::Task<RootAccess> {
        co_return RootAccess { root.localPath, []() -> QCoro::Task<void> { co_return; } };
    };
    std::vector<double> reads;
    std::vector<double> encodings;
    for (int pass = 0; pass < 11; ++pass) {
        QElapsedTimer timer;
        timer.start();
        const FileListDto listing = co_await listDirectory(service, QStringLiteral("r1"), QString());
        reads.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        const QByteArray json = fileListJsonText(listing);
        encodings.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    // The answer as the list route makes it: the folder read and its JSON written in one go.
    std::vector<double> answers;
    for (int pass = 0; pass < 11; ++pass) {
        QElapsedTimer timer;
        timer.start();
        QCoro::Task<QByteArray> answering = listDirectoryJson(service, QStringLiteral("r1"), QString());
        const QByteArray json = co_await answering;
        answers.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(reads.begin(), reads.end());
    std::sort(encodings.begin(), encodings.end());
    std::sort(answers.begin(), answers.end());
    std::printf("read %.3f json %.3f answer %.3f\n", reads[reads.size() / 2], encodings[encodings.size() / 2],
        answers[answers.size() / 2]);
    QCoreApplication::quit();
}

// A timer that fires every 10 ms and keeps the largest delay past its due time.
class LatencyProbe {
public:
    LatencyProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(kIntervalMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_clock.start();
        m_timer.start();
        m_input = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(m_input.get(), &QSocketNotifier::activated, [this] { command(); });
    }

private:
    static constexpr qint64 kIntervalMs = 10;

    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        if (m_lastNs >= 0) {
            m_worstNs = std::max(m_worstNs, now - m_lastNs - kIntervalMs * 1'000'000);
        }
        m_lastNs = now;
    }

    void command()
    {
        char line[64] = {};
        const ssize_t got = ::read(STDIN_FILENO, line, sizeof line - 1);
        if (got <= 0) {
            m_input->setEnabled(false);
            return;
        }
        if (std::strncmp(line, "report", 6) == 0) {
            std::printf("probe %.1f\n", double(m_worstNs) / 1e6);
            std::fflush(stdout);
        }
        m_worstNs = 0;
        m_lastNs = -1;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    std::unique_ptr<QSocketNotifier> m_input;
    qint64 m_lastNs = -1;
    qint64 m_worstNs = 0;
};

// A nearby list that lets the device routes answer and keeps nobody: a stranger's hello is
// read, checked and answered as the program does, without a discovery service behind it.
class DiscoverableWithoutList final : public HostNearbyDevices {
public:
    bool isDiscoverable() const override { return true; }
    std::optional<Device> nearbyDeviceAt(const QString&) const override { return std::nullopt; }
    QCoro::Task<std::optional<Device>> requestDevice(QString, int, std::optional<QString>) override
    {
        co_return std::nullopt;
    }
    void recordDevice(const Device&) override { }
};

struct Host {
    std::unique_ptr<LatencyProbe> probe;
    std::shared_ptr<PersistenceService> persistence;
    std::unique_ptr<ProviderContainer> container;
    std::shared_ptr<FilesApiController> controller;
    std::shared_ptr<PairingApiController> pairing;
    std::shared_ptr<RequestRouter> router;
    std::shared_ptr<HttpServer> server;
};

QCoro::Task<void> startServing(Host& host, QStringList arguments)
{
    const QString root = QDir(argumentOf(arguments, QStringLiteral("--root"))).canonicalPath();
    host.persistence = std::make_shared<PersistenceService>(
        PreferencesStore::open(argumentOf(arguments, QStringLiteral("--prefs"))));
    host.container = std::make_unique<ProviderContainer>(
        std::vector<ProviderOverride> { persistenceProvider.overrideWithValue(host.persistence) });
    // The Linux services resolve a bookmark that holds the folder's path, as the shell's do.
    macosChannel().setHandler(std::make_shared<LinuxPlatformServices>());
    const SharedRoot shared { QStringLiteral("r1"), QDir(root).dirName(), root,
        QDateTime::currentDateTimeUtc(), QString::fromLatin1(QFile::encodeName(root).toBase64()) };
    const QList<SharedRoot> roots { shared };
    co_await host.container->read(settingsProvider).setSharedRoots(roots);

    FavoriteDevice peer;
    peer.id = QStringLiteral("bench-pair");
    peer.fingerprint = argumentOf(arguments, QStringLiteral("--client-fingerprint")).toLower();
    peer.alias = QStringLiteral("Bench client");
    peer.ip = QStringLiteral("127.0.0.1");
    host.container->read(favoriteDevicesProvider).setState({ peer });

    ServerContext context;
    ProviderContainer* container = host.container.get();
    context.container = [container]() -> ProviderContainer& { return *container; };
    context.currentState
        = []() -> ServerState { throw std::logic_error("no server state in the benchmark"); };
    context.updateState = [](const ServerStateTransform&) -> OptionalServerState { return std::nullopt; };
    host.controller = std::make_shared<FilesApiController>(context, filesApiHostServices(*container));
    host.pairing = std::make_shared<PairingApiController>(context);
    host.container->read(hostNearbyDevicesProvider).attach(std::make_shared<DiscoverableWithoutList>());
    const QByteArray certificate = fileBytes(argumentOf(arguments, QStringLiteral("--cert")));
    const quint16 port
        = quint16(argumentOf(arguments, QStringLiteral("--port"), QStringLiteral("0")).toUInt());
    host.router = std::make_shared<RequestRouter>();
    registerPairingRoutes(host.pairing, QStringLiteral("Bench host"),
        certificateFingerprint(QString::fromLatin1(certificate)).toString(), port, *host.router);
    host.controller->registerFilesRoutes(*host.router);
    host.server = HttpServer::listen(QHostAddress(QHostAddress::LocalHost), port,
        RequestRouter::handlerOf(host.router),
        ServerTlsContext::fromPem(fileBytes(argumentOf(arguments, QStringLiteral("--key"))), certificate),
        {});
    host.server->setPairedPeerCheck([fingerprint = peer.fingerprint](const QString& presented) {
        return presented.compare(fingerprint, Qt::CaseInsensitive) == 0;
    });
    host.probe = std::make_unique<LatencyProbe>();
    std::printf("ready %d\n", int(host.server->port()));
    std::fflush(stdout);
}

QCoro::Task<void> serve(Host& host, QStringList arguments)
{
    try {
        co_await startServing(host, std::move(arguments));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "serving failed: %s\n", error.what());
        QCoreApplication::exit(1);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const QString mode = arguments.value(1);
    if (mode == QLatin1String("lstat")) {
        return timeLstatLoop(arguments.value(2));
    }
    if (mode == QLatin1String("listing")) {
        QTimer::singleShot(0, &app, [&] { timeListing(arguments.value(2)); });
        return app.exec();
    }
    if (mode != QLatin1String("serve")) {
        std::fprintf(stderr,
            "usage: %s serve --root DIR --key KEY.pem --cert CERT.pem --client-fingerprint SHA1 --prefs FILE "
            "[--port N]\n       %s lstat DIR\n       %s listing DIR\n",
            argv[0], argv[0], argv[0]);
        return 64;
    }
    Host host;
    QTimer::singleShot(0, &app, [&] { serve(host, arguments); });
    return app.exec();
}
