#pragma once

#include <functional>
#include <memory>

namespace wendaro {

class KeepAwake;

// Keeps the device awake while uploads send; the application wires it to its keep-awake
// service, and it does nothing until then.
using KeepAwakeSwitch = std::function<void(bool on)>;

// A switch with a hold of its own on `keepAwake`: turning it off lets go of this hold only,
// never of one that downloads or another upload page keep. The hold ends at the latest with
// the last copy of the switch. Without a service the switch does nothing.
KeepAwakeSwitch keepAwakeSwitch(std::shared_ptr<KeepAwake> keepAwake);

} // namespace wendaro
