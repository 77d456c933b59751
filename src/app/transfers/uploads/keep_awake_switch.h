#pragma once

#include <functional>

namespace wendaro {

// Keeps the device awake while uploads send; the application wires it to its keep-awake
// service, and it does nothing until then.
using KeepAwakeSwitch = std::function<void(bool on)>;

} // namespace wendaro
