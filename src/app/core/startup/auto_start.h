#pragma once

#include <QString>
#include <stdexcept>

namespace wendaro {

inline constexpr char kAutostartEntryName[] = "wendaro.desktop";

class AutostartEntryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The XDG autostart entry of this user: $XDG_CONFIG_HOME/autostart/wendaro.desktop.
QString autostartEntryPath();

// The desktop entry that starts the program hidden: Exec is the quoted executable path and
// "/startup". Throws AutostartEntryError for a path that no Exec line can hold (a line break
// or another control character).
QString autostartEntryText(const QString& executablePath);

// Read fresh from disk on every call.
bool isAutostartEntryPresent();

// Writes (enable) or removes the entry as it is asked, whatever is there; throws
// AutostartEntryError.
void switchAutostartEntry(bool enable, const QString& executablePath);

// The shell's "launchAtLoginEnable": writes or removes the entry even when it is already as
// asked; a failure is only logged.
void setLaunchAtLogin(bool enable);

// Start at login as the settings switch it: an entry is written when there is none and
// enable holds, removed when there is one and enable does not; an existing entry pointing
// elsewhere is left as it is. A failure is logged on "AutoStartHelper" and answers false.
bool applyAutoStart(bool enable, const QString& executablePath);
bool applyAutoStart(bool enable);

} // namespace wendaro
