#pragma once

#include "core/providers/provider_container.h"

#include <functional>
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

// What the asking screen supplies.
struct HistoryClearPrompts {
    // The yes/no confirmation with a title and a message; true for yes.
    std::function<QCoro::Task<bool>(QString title, QString message)> confirm;
    // Whether the screen that asked is still shown.
    std::function<bool()> isMounted;
    std::function<void(QString)> showSuccess;
};

// Nothing when the history is empty; otherwise asks for confirmation, then clears what was
// selected and, while the screen is still shown, says so. Failures of the clearing reach
// the caller.
QCoro::Task<void> confirmAndClearHistory(
    ProviderContainer& container, HistoryClearRequest request, HistoryClearPrompts prompts);

} // namespace wendaro
