#pragma once

#include <QString>

namespace wendaro {

// The application icon's image for a screen of that device pixel ratio: the smallest of the
// rendered sizes (256, 512, 1024) that covers 256 logical pixels; the largest for a ratio
// that is no number.
QString appIconAssetFor(double devicePixelRatio);

} // namespace wendaro
