#pragma once

#include <QString>

namespace wendaro {

// The web pages the About page links to, set when the program is built; an empty one is
// not offered.
struct AboutLinks {
    QString homepage;
    QString termsOfUse;
    QString privacyPolicy;
};

AboutLinks builtAboutLinks();

} // namespace wendaro
