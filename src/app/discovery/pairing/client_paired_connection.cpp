/*
 * Gets a paired entry for a device, fetches the shared roots with it and wraps them in a browse
 * session. connectPairedDevice() also hands ensurePairedAndFetchRoots() to the file source as its
 * reconnect step, so a later reconnect goes through the same pairing check and the same handling
 * of a 401.
 */
#include "discovery/pairing/client_paired_connection.h"

#include "discovery/pairing/client_pairing_hooks.h"
#include "discovery/pairing/client_pairing_prompts.h"
#include "discovery/pairing/client_pairing_service.h"
#include "transfers/api/api_error_mapping.h"
#include "transfers/remote/remote_file_source.h"
#include "translations/generated/translation_tree.h"
#include "translations/locale_settings.h"

#include <QTimer>

namespace wendaro {
namespace {

// The one new pair request after a 401, offered once the notice has been seen.
void scheduleRepair(ProviderContainer& container, const Device& device)
{
    // Weak: the container may be gone by then, and nothing awaits this request.
    const std::chrono::milliseconds delay = container.read(clientPairingHooksProvider).repairDelay();
    std::weak_ptr<AttachedPairingPrompts> weakPrompts = container.share(clientPairingPromptsProvider);
    std::weak_ptr<PairingService> weakService = container.share(pairingServiceProvider);
    QTimer::singleShot(delay, [weakPrompts, weakService, device] {
        const std::shared_ptr<AttachedPairingPrompts> prompts = weakPrompts.lock();
        const std::shared_ptr<PairingService> service = weakService.lock();
        // The navigator is checked again after the delay, because sendPairRequest() skips its
        // question when none is mounted. It is called directly, since ensurePairedFavorite() would
        // find the stored pairId, which is not cleared here, and ask for nothing.
        if (prompts && service && prompts->isNavigatorMounted())
            service->sendPairRequest(device, true);
    });
}

} // namespace

QCoro::Task<std::optional<PairedConnection>> ensurePairedAndFetchRoots(
    ProviderContainer& container, RemoteApiClient& client, Device device)
{
    const std::optional<FavoriteDevice> favorite
        = co_await container.read(pairingServiceProvider).ensurePairedFavorite(device);
    // A missing entry, a missing pairId and an empty one all mean that there is no pairing to
    // fetch with.
    if (!favorite || !favorite->pairId || favorite->pairId->isEmpty())
        co_return std::nullopt;
    try {
        PairedConnection connection = co_await client.fetchRoots(device, *favorite);
        co_return connection;
    } catch (const PeerHttpError& error) {
        // A 401 leaves the handler normally and goes on to the notice below; a 403 or a lost
        // connection is thrown on in mapped form.
        if (error.failure() != PeerFailure::status || error.statusCode() != 401)
            throw mapApiError(error);
    }
    ClientPairingPrompts& prompts = container.read(clientPairingPromptsProvider);
    if (prompts.isNavigatorMounted()) {
        prompts.showError(currentTranslations()->errors().notPairedWith(shownName(*favorite)));
        scheduleRepair(container, device);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<BrowseSession>> connectPairedDevice(ProviderContainer& container, Device device)
{
    RemoteApiClient& client = container.read(remoteApiClientProvider);
    const std::optional<PairedConnection> connection
        = co_await ensurePairedAndFetchRoots(container, client, device);
    if (!connection)
        co_return std::nullopt;
    // The step keeps a plain pointer, so the container must outlive whatever holds the step. The
    // lambda is no coroutine itself: it passes the container on, and the task it returns does not
    // need the lambda's captures.
    ReconnectStep reconnect = [owner = &container](RemoteApiClient& client, Device device) {
        return ensurePairedAndFetchRoots(*owner, client, std::move(device));
    };
    BrowseSession session { std::make_shared<RemoteFileSource>(
                                container, device, connection->favorite, std::move(reconnect)),
        connection->rootsResponse.roots, connection->rootsResponse.canWrite,
        connection->rootsResponse.deletesUseTrash };
    co_return session;
}

} // namespace wendaro
