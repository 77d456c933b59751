#pragma once

#include "core/providers/provider_container.h"

#include <memory>
#include <optional>
#include <QCoro/QCoroTask>

namespace wendaro {

// What to clear: everything, or the entries of one device (this device's own when isLocal
// is set, else the paired device with the fingerprint).
struct HistoryClearRequest {
    bool all = true;
    std::optional<QString> deviceName = std::nullopt;
    bool isLocal = false;
    std::optional<QString> fingerprint = std::nullopt;
};

// What the asking screen supplies; the screens implement it.
class HistoryClearPrompts {
public:
    virtual ~HistoryClearPrompts() = default;
    // The yes/no confirmation with a title and a message; true for yes only.
    virtual QCoro::Task<bool> confirm(QString title, QString message) = 0;
    // Whether the screen that asked is still shown.
    virtual bool isMounted() const = 0;
    // The notice that the history was cleared.
    virtual void showSuccess(QString text) = 0;
};

// Nothing when the history is empty; otherwise asks for confirmation, then clears what was
// selected and, while the screen is still shown, says so. Without prompts nothing is asked
// and nothing cleared. Failures of the clearing reach the caller.
QCoro::Task<void> confirmAndClearHistory(
    ProviderContainer& container, HistoryClearRequest request, std::shared_ptr<HistoryClearPrompts> prompts);

} // namespace wendaro
