/*
 * Sets up a files API controller with its route table and three paired devices, and gives tests
 * helpers that build a request, run it and collect the answer. The in-memory helpers all end in
 * startWith(), which routes the request and stores the task's outcome; answerOf() waits for that
 * outcome and drains the body into an ApiAnswer. listen() serves the same route table over TLS
 * instead. The controller reaches the clocks, switches and file system through callbacks that read
 * the fixture's fields, so a test steers later steps by changing a field. Those callbacks capture
 * the fixture, so its destructor ends the server and the upload sessions first.
 */
#pragma once

// The files API over a shared root "r1" in a fresh folder (see HostFilesTest), with two
// paired devices, a history that records into a list and a clock the test moves. Requests
// go through the controller's own route table, either in memory or, for the end-to-end
// tests, over TLS to a server on a free loopback port.

#include "core/paired/favorite_devices_notifier.h"
#include "core/persistence/persistence_service.h"
#include "core/records/files_api/prepare_upload_request_dto.h"
#include "core/records/files_api/prepare_upload_response_dto.h"
#include "hosting/files/host_files_fixture.h"
#include "hosting/http/http_server.h"
#include "hosting/http/request_router.h"
#include "hosting/http/test_tls_identity.h"
#include "hosting/roots/shared_roots_access.h"
#include "hosting/routes/files_api_controller.h"
#include "hosting/uploads/active_uploads_notifier.h"
#include "support/await_task.h"
#include "transfers/history/recent_files_notifier.h"

#include <memory>
#include <QUrlQuery>
#include <QUuid>

namespace wendaro::testing {

// Made once per process on first use, so the fingerprint stored in the laptop's record and the one
// its requests carry are the same.
inline const TestTlsIdentity& laptopClientIdentity()
{
    static const TestTlsIdentity identity = makeTestTlsIdentity("laptop-client");
    return identity;
}

inline const TestTlsIdentity& readOnlyClientIdentity()
{
    static const TestTlsIdentity identity = makeTestTlsIdentity("read-only-client");
    return identity;
}

// An answer with its body drained, streamed or not.
struct ApiAnswer {
    int status = 0;
    QByteArray body;
    HttpHeaders headers;
    // Stays true for an answer without a body source; answerOf() clears it when the source throws
    // or the byte count differs from the announced length.
    bool streamCompleted = true;

    // A body that does not parse gives a default JsonValue instead of an error, so check the
    // status or the code as well.
    JsonValue json() const { return JsonValue::parse(body).value_or(JsonValue()); }
    // A missing member gives an empty string, which a comparison cannot tell from a member that is
    // present but empty.
    QString text(const QString& name) const
    {
        const JsonValue value = json();
        const JsonValue* member = value.member(name);
        return member ? member->toString() : QString();
    }
    QString code() const { return text(QStringLiteral("code")); }
    QString message() const { return text(QStringLiteral("message")); }
    template <RecordType R> R as() const { return fromJsonText<R>(body); }
};

class FilesApiTest : public HostFilesTest {
protected:
    // Stored as the id of the phone's record, whose pairId is the different "peer-side-id"; the
    // request helpers send this one by default.
    static constexpr const char* kPairId = "host-side-id";
    static constexpr const char* kReadOnlyPairId = "read-only-id";
    static constexpr const char* kLaptopPairId = "laptop-id";

    // The random file name gives each fixture preferences of its own, so nothing saved by one test
    // is seen by the next. The container's override takes m_persistence, which therefore has to be
    // declared before m_container.
    FilesApiTest()
        : m_persistence(std::make_shared<PersistenceService>(
            PreferencesStore::open(testRoot() + QStringLiteral("/files-api-")
                + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".json"))))
        , m_container(std::make_unique<ProviderContainer>(
              std::vector<ProviderOverride> { persistenceProvider.overrideWithValue(m_persistence) }))
    {
        FavoriteDevice phone;
        phone.id = QString::fromLatin1(kPairId);
        phone.fingerprint = clientIdentity().fingerprint;
        phone.ip = QStringLiteral("127.0.0.1");
        phone.port = 5000;
        phone.alias = QStringLiteral("Phone");
        phone.editedAlias = QStringLiteral("Anna's phone");
        phone.deviceType = DeviceType::android;
        phone.pairId = QStringLiteral("peer-side-id");
        // The copy shares the phone's address, port, device type and pairId, so the devices are
        // told apart by id, fingerprint and alias.
        FavoriteDevice tablet = phone;
        tablet.id = QString::fromLatin1(kReadOnlyPairId);
        tablet.fingerprint = readOnlyClientIdentity().fingerprint;
        tablet.alias = QStringLiteral("Tablet");
        tablet.editedAlias.reset();
        tablet.allowWrite = false;
        FavoriteDevice laptop = tablet;
        laptop.id = QString::fromLatin1(kLaptopPairId);
        laptop.fingerprint = laptopClientIdentity().fingerprint;
        laptop.alias = QStringLiteral("Laptop");
        // Copied from the tablet as false, so it has to be turned on again.
        laptop.allowWrite = true;
        m_container->read(favoriteDevicesProvider).setState({ phone, tablet, laptop });

        m_controller = std::make_shared<FilesApiController>(
            serverContext(), services(), [this] { return limiterNow; });
        m_router = std::make_shared<RequestRouter>();
        m_controller->registerFilesRoutes(*m_router);
    }

    ~FilesApiTest() override
    {
        // The server closes first, so no further request arrives over the network while the
        // sessions are being cancelled. Both steps run in the destructor's body, while the
        // container and the controller still exist. m_server is null unless the test called
        // listen().
        if (m_server) {
            runVoidTask(m_server->close());
        }
        runVoidTask(m_controller->cancelAllUploadSessions());
    }

    ServerContext serverContext()
    {
        ServerContext context;
        context.container = [this]() -> ProviderContainer& { return *m_container; };
        // A handler that asks for the server state fails loudly here instead of working on an
        // invented one.
        context.currentState
            = []() -> ServerState { throw std::logic_error("no server state in this test"); };
        context.updateState = [](const ServerStateTransform&) -> OptionalServerState { return std::nullopt; };
        return context;
    }

    FilesApiServices services()
    {
        FilesApiServices result;
        result.createSharedRootsAccess = [this] { return fileHostService(); };
        result.rootModifiedMs = [](FileHostService service, QString rootId) {
            return rootModifiedMs(std::move(service), std::move(rootId));
        };
        result.useTrashForDeletes = [this] { return useTrash; };
        result.recordIncomingActivity
            = [this](FavoriteDevice device, IncomingActivity activity) -> QCoro::Task<void> {
            // Throws before the list is touched, so a failed recording leaves no entry in
            // recorded.
            if (historyFails) {
                throw std::runtime_error("history store failed");
            }
            // Has to come before the next line, which moves both values away.
            recorded.append({ device, activity });
            co_await recordIncomingActivity(*m_container, std::move(device), std::move(activity));
        };
        result.nowMs = [this] { return nowMs; };
        return result;
    }

    // The service each step gets; tests swap its file system to make a step fail.
    FileHostService fileHostService()
    {
        FileHostService result = service(showHidden);
        if (fileSystem) {
            result.fileSystem = fileSystem;
        }
        // Runs last, so it sees a swapped file system and can still replace it or anything else in
        // the service.
        if (adjustService) {
            adjustService(result);
        }
        return result;
    }

    // A request as a connection delivers it, from the phone's certificate unless told.
    ApiAnswer call(const QByteArray& method, const QString& target, QList<QByteArray> chunks = {},
        std::optional<qint64> contentLength = std::nullopt,
        const TestTlsIdentity& identity = clientIdentity())
    {
        // Waits until the answer is complete; use start() to act while the request is running.
        // Without a contentLength no content-length header is sent.
        return answerOf(start(method, target, std::move(chunks), contentLength, identity));
    }

    ApiAnswer post(
        const QString& route, const QByteArray& json, const TestTlsIdentity& identity = clientIdentity())
    {
        return call("POST", route, { json }, json.size(), identity);
    }

    ApiAnswer get(const QString& route, const QList<QPair<QString, QString>>& query,
        const TestTlsIdentity& identity = clientIdentity())
    {
        return call("GET", route + queryText(query), {}, std::nullopt, identity);
    }

    static QString queryText(const QList<QPair<QString, QString>>& items)
    {
        QUrlQuery query;
        for (const auto& [name, value] : items) {
            // addQueryItem() expects text that is already percent-encoded. A value "a&b" goes in
            // as "a%26b" and stays one value; unencoded, its "&" would split it in two. Names are
            // not encoded, so they must be plain.
            query.addQueryItem(name, QString::fromLatin1(QUrl::toPercentEncoding(value)));
        }
        return QLatin1Char('?') + query.toString(QUrl::FullyEncoded);
    }

    // The request and the task answering it, for tests that act while it runs.
    struct Pending {
        // Held by pointer so that its address stays the same when the Pending is returned or
        // moved: the routing task was started on this very object. Keep the Pending until its
        // outcome is done.
        std::unique_ptr<HttpRequest> request;
        std::shared_ptr<TaskOutcome<HttpResponse>> outcome = std::make_shared<TaskOutcome<HttpResponse>>();
    };

    // The length is sent as given and not compared with the chunks, so a test can announce 10
    // bytes and deliver 5.
    Pending start(const QByteArray& method, const QString& target, QList<QByteArray> chunks,
        std::optional<qint64> contentLength, const TestTlsIdentity& identity = clientIdentity(),
        std::shared_ptr<HttpRequestBody> body = {})
    {
        HttpHeaders headers;
        if (contentLength) {
            headers.set("content-length", QByteArray::number(*contentLength));
        }
        return startWith(method, target, std::move(chunks), headers, identity, std::move(body));
    }

    // start() with the header fields as given, for fields no well-behaved sender writes.
    Pending startWith(const QByteArray& method, const QString& target, QList<QByteArray> chunks,
        const HttpHeaders& headers, const TestTlsIdentity& identity = clientIdentity(),
        std::shared_ptr<HttpRequestBody> body = {})
    {
        Pending pending;
        // A given body replaces the chunks, which are then ignored.
        pending.request = std::make_unique<HttpRequest>(method, target.toUtf8(), headers,
            body ? body : std::make_shared<MemoryRequestBody>(std::move(chunks)));
        // There is no TLS handshake in memory, so the certificate's fingerprint is handed over
        // directly.
        pending.request->setConnectionInfo(
            remoteAddress, identity.fingerprint, QStringLiteral("127.0.0.1:41288"));
        collectTask(m_router->routeRequest(*pending.request), pending.outcome);
        return pending;
    }

    // Takes the Pending by value, which keeps the request alive until the body is drained. An
    // exception from the handler is thrown again here, in the test.
    static ApiAnswer answerOf(Pending pending)
    {
        if (!spinUntil([&] { return pending.outcome->done; })) {
            throw std::runtime_error("request did not finish in time");
        }
        if (pending.outcome->error) {
            std::rethrow_exception(pending.outcome->error);
        }
        const HttpResponse response = *pending.outcome->value;
        ApiAnswer answer { response.status(), response.body(), response.headers() };
        // Chunks are appended to whatever body() already held, until next() gives no value. If the
        // source announced 5 bytes and 3 arrived, streamCompleted becomes false; without an
        // announced length, reaching the end is enough.
        if (const std::shared_ptr<ResponseBodySource> source = response.bodySource()) {
            try {
                for (;;) {
                    std::optional<QByteArray> chunk = runTask(source->next());
                    if (!chunk) {
                        break;
                    }
                    answer.body += *chunk;
                }
                answer.streamCompleted
                    = !response.bodyLength() || *response.bodyLength() == answer.body.size();
            } catch (...) {
                // A source that fails midway does not fail the call: the bytes received so far
                // stay in the answer for the test to look at.
                answer.streamCompleted = false;
            }
            // Reached after a failure too, so the source is told of either ending.
            source->finish(answer.streamCompleted);
        }
        return answer;
    }

    // Prepares files ("id", "name", size) in "parentPath" of r1.
    ApiAnswer prepare(const QList<UploadFileMetadataDto>& files, const QString& parentPath = QString(),
        const QMap<QString, QString>& policies = {}, const std::optional<QString>& sessionId = std::nullopt,
        const QString& pairId = QString::fromLatin1(kPairId))
    {
        // Written by hand without the absent optional members, so that 1001 files fit the
        // 64 KiB body limit as they would from a real sender.
        QStringList items;
        // Ids and names are inserted as they are, so they must already be valid inside a JSON
        // string.
        for (const UploadFileMetadataDto& file : files) {
            items << QStringLiteral(R"({"id":"%1","name":"%2","size":%3})")
                         .arg(file.id, file.name)
                         .arg(file.size);
        }
        QStringList policyItems;
        for (auto it = policies.cbegin(); it != policies.cend(); ++it) {
            policyItems << QStringLiteral(R"("%1":"%2")").arg(it.key(), it.value());
        }
        // Brings its own trailing comma: with a session the text is "sessionId":"abc", and without
        // one it is empty, so the object is well formed either way.
        const QString session
            = sessionId ? QStringLiteral(R"("sessionId":"%1",)").arg(*sessionId) : QString();
        // One arg() call fills all five places in a single pass, so a "%3" inside the joined items
        // is not taken for a placeholder.
        return post(QStringLiteral("/zelcor/remote/wendaro/upload/prepare"),
            QStringLiteral(
                R"({"pairId":"%1",%2"rootId":"r1","parentPath":"%3","files":[%4],"conflictPolicies":{%5}})")
                .arg(pairId, session, parentPath, items.join(QLatin1Char(',')),
                    policyItems.join(QLatin1Char(',')))
                .toUtf8());
    }

    static UploadFileMetadataDto upload(const QString& id, const QString& name, qint64 size)
    {
        // The last two members stay unset, and prepare() would not send them anyway.
        return UploadFileMetadataDto { id, name, size, std::nullopt, std::nullopt };
    }

    static QString contentTarget(const QString& sessionId, const QString& fileId, const QString& token,
        const QString& pairId = QString::fromLatin1(kPairId))
    {
        return QStringLiteral("/zelcor/remote/wendaro/upload/content")
            + queryText({ { QStringLiteral("pairId"), pairId }, { QStringLiteral("sessionId"), sessionId },
                { QStringLiteral("fileId"), fileId }, { QStringLiteral("token"), token } });
    }

    // Listens on a free loopback port with the controller's routes.
    quint16 listen()
    {
        // Port 0 lets the system choose a free port, which is why the caller needs the returned
        // number.
        m_server = HttpServer::listen(QHostAddress(QHostAddress::LocalHost), 0,
            RequestRouter::handlerOf(m_router),
            ServerTlsContext::fromPem(serverIdentity().privateKeyPem, serverIdentity().certificatePem), {});
        return m_server->port();
    }

    ActiveUploadsNotifier& activeUploads() { return m_container->read(activeUploadsProvider); }

    // What the handlers handed to the history, oldest first; the history itself is
    // recentFilesProvider of the container.
    struct Recorded {
        FavoriteDevice device;
        IncomingActivity activity;
    };
    QList<Recorded> recorded;
    // Makes the recording callback throw, to show what a request does when its history entry
    // fails.
    bool historyFails = false;
    QString remoteAddress = QStringLiteral("127.0.0.1"); // of the requests' connections
    bool useTrash = false;
    bool showHidden = false;
    std::shared_ptr<HostFileSystem> fileSystem;
    std::function<void(FileHostService&)> adjustService;
    // Independent of limiterNow: moving one clock leaves the other where it was, and neither
    // advances by itself.
    qint64 nowMs = 1'700'000'000'000;
    // In microseconds, so the start value is 1000 s.
    std::chrono::microseconds limiterNow { 1'000'000'000 };

    // Members are destroyed in reverse order: server, router and controller go before the
    // container, and the container before the persistence it was given.
    std::shared_ptr<PersistenceService> m_persistence;
    std::unique_ptr<ProviderContainer> m_container;
    std::shared_ptr<FilesApiController> m_controller;
    std::shared_ptr<RequestRouter> m_router;
    std::shared_ptr<HttpServer> m_server;
};

} // namespace wendaro::testing
