#pragma once

#include <QString>

namespace wendaro {

// The maker's pages the settings page links to, set when the program is built; an empty
// one is not offered.
struct SettingsLinks {
    QString feedback;
    QString homepage;
};

SettingsLinks builtSettingsLinks();

} // namespace wendaro
