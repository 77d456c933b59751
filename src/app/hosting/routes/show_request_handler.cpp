/*
 * Lets a second start on the same desktop bring up the running instance's window, once the
 * sender's address and token have been checked.
 */
#include "hosting/routes/show_request_handler.h"

#include "core/persistence/persistence_service.h"
#include "hosting/http/api_responses.h"
#include "hosting/routes/host_window.h"

#include <exception>
#include <QHostAddress>

namespace wendaro {

namespace {
constexpr bool kIsDesktop =
#if defined(Q_OS_ANDROID) || defined(Q_OS_IOS)
    false;
#else
    true;
#endif
} // namespace

QString readShowToken(const PreferencesStore& store)
{
    // A stored value of the wrong type counts like an absent one, so the request is checked
    // against the built-in token instead of failing.
    try {
        return store.readString(QString::fromLatin1(kShowTokenKey))
            .value_or(QString::fromLatin1(kDefaultShowToken));
    } catch (const PreferenceTypeError&) {
        return QString::fromLatin1(kDefaultShowToken);
    }
}

QCoro::Task<HttpResponse> handleShow(HttpRequest& request, ProviderContainer& container)
{
    const bool fromThisComputer = QHostAddress(request.remoteAddress()).isLoopback();
    const std::optional<QString> token = request.queryParameter(QStringLiteral("token"));
    const QString expected = readShowToken(container.read(persistenceProvider).store());
    // The test for an absent token comes before the dereference. Each refusal gives the same 403,
    // which does not tell the sender which check failed.
    if (!kIsDesktop || !fromThisComputer || !token || *token != expected) {
        co_return jsonResponse(403);
    }
    try {
        container.read(hostWindowProvider).showAppWindow();
    } catch (const std::exception&) {
        // The sender only needs to know that this instance runs.
    }
    co_return jsonResponse(200);
}

} // namespace wendaro
