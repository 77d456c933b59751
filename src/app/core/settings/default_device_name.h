#pragma once

#include <QString>

namespace wendaro {

// The name a blank device name stands for: the computer's name, else "My Device".
QString defaultDeviceName();

} // namespace wendaro
