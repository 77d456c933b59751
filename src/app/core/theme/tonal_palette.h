#pragma once

#include "core/settings/argb_color.h"

namespace wendaro {

// Colours of one hue and chroma at any tone (0 black .. 100 white). Tone is CIE L*, hue and
// chroma are those of CIE LCh(ab); a colour outside sRGB keeps its hue and tone and loses
// chroma until it fits.
class TonalPalette {
public:
    TonalPalette(double hue, double chroma)
        : m_hue(hue)
        , m_chroma(chroma)
    {
    }
    static TonalPalette fromColor(ArgbColor color);

    double hue() const { return m_hue; }
    double chroma() const { return m_chroma; }
    ArgbColor tone(double tone) const;

private:
    double m_hue;
    double m_chroma;
};

} // namespace wendaro
