#pragma once

#include <QString>

namespace wendaro {

// The online guide behind the Browse tab's "Need help?", set when the program is built (its
// cache variable WENDARO_GUIDE_URL); empty when none was given, and then not offered.
QString builtGuideUrl();

} // namespace wendaro
