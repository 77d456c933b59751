#pragma once

#include "core/providers/provider_container.h"

#include <functional>
#include <memory>
#include <QCoro/QCoroTask>
#include <QString>

namespace wendaro {

// The add-by-address dialog as the look-up sees it.
struct AddressProbeDialog {
    bool busy = false;
    bool failed = false;
    std::function<bool()> isMounted = [] { return false; };
    std::function<void()> changed = [] {};
    std::function<void()> close = [] {};
};

// Looks up "address[:port]" (the configured port when none, or when it is no number);
// a device that answers is asked for a pairing once the dialog is closed, else the dialog
// shows that the connection failed.
QCoro::Task<void> submitAddressProbe(
    ProviderContainer& container, std::shared_ptr<AddressProbeDialog> dialog, QString text);

// The address and port of such a text; an empty address for an empty text.
std::pair<QString, int> parseProbeAddress(const QString& text, int defaultPort);

} // namespace wendaro
