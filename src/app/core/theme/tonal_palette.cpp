/*
 * Converts between sRGB and CIE Lab, so that a colour can be reduced to hue and chroma and rebuilt
 * at another tone. fromColor goes from channels through linear light and XYZ to Lab; tone goes the
 * opposite way and lowers chroma when the result falls outside sRGB. Both directions share the
 * white point and the 0..100 scale of linear light, which must stay matched.
 */
#include "core/theme/tonal_palette.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace wendaro {

namespace {

struct Lab {
    double l, a, b;
};

// D65 white point.
constexpr double kWhiteX = 95.047, kWhiteY = 100.0, kWhiteZ = 108.883;

double linearized(int channel)
{
    const double v = channel / 255.0;
    // The sRGB curve is a straight line near black and a power above it: channel 10 (0.0392) is on
    // the line, 11 (0.0431) takes the power.
    return (v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4)) * 100.0;
}

double delinearized(double linear)
{
    const double v = linear / 100.0;
    return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

double labF(double t)
{
    constexpr double e = 216.0 / 24389.0, k = 24389.0 / 27.0;
    // The cube root is too steep near zero, so ratios up to e use a straight line that meets it
    // there.
    return t > e ? std::cbrt(t) : (k * t + 16.0) / 116.0;
}

double labInverseF(double ft)
{
    constexpr double e = 216.0 / 24389.0, k = 24389.0 / 27.0;
    const double cube = ft * ft * ft;
    return cube > e ? cube : (116.0 * ft - 16.0) / k;
}

Lab labFromColor(ArgbColor color)
{
    const double r = linearized(color.red()), g = linearized(color.green()), b = linearized(color.blue());
    const double x = 0.41233895 * r + 0.35762064 * g + 0.18051042 * b;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double z = 0.01932141 * r + 0.11916382 * g + 0.95034478 * b;
    const double fx = labF(x / kWhiteX), fy = labF(y / kWhiteY), fz = labF(z / kWhiteZ);
    return { 116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz) };
}

// The sRGB channels (0..1, maybe outside) of a Lab colour.
void rgbFromLab(const Lab& lab, double& r, double& g, double& b)
{
    const double fy = (lab.l + 16.0) / 116.0;
    const double fx = fy + lab.a / 500.0, fz = fy - lab.b / 200.0;
    const double x = labInverseF(fx) * kWhiteX, y = labInverseF(fy) * kWhiteY, z = labInverseF(fz) * kWhiteZ;
    r = delinearized(3.2413774792388685 * x - 1.5376652402851851 * y - 0.49885366846268053 * z);
    g = delinearized(-0.9691452513005321 * x + 1.8758853451067872 * y + 0.04156585616912061 * z);
    b = delinearized(0.05562093689691305 * x - 0.20395524564742123 * y + 1.0571799111220335 * z);
}

bool inGamut(double r, double g, double b)
{
    constexpr double slack = 1e-4;
    // Rounding in the matrices can push a full channel slightly past 1; without the slack such a
    // colour would lose chroma needlessly.
    return r >= -slack && r <= 1 + slack && g >= -slack && g <= 1 + slack && b >= -slack && b <= 1 + slack;
}

Lab labAt(double tone, double hue, double chroma)
{
    const double radians = hue * std::numbers::pi / 180.0;
    return { tone, chroma * std::cos(radians), chroma * std::sin(radians) };
}

int channel(double v)
{
    return int(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
}

} // namespace

TonalPalette TonalPalette::fromColor(ArgbColor color)
{
    const Lab lab = labFromColor(color);
    double hue = std::atan2(lab.b, lab.a) * 180.0 / std::numbers::pi;
    // atan2 answers -180..180, so -90 becomes 270.
    if (hue < 0) {
        hue += 360.0;
    }
    return { hue, std::hypot(lab.a, lab.b) };
}

ArgbColor TonalPalette::tone(double tone) const
{
    double r = 0, g = 0, b = 0;
    rgbFromLab(labAt(tone, m_hue, m_chroma), r, g, b);
    if (!inGamut(r, g, b)) {
        // Bisects the chroma: low is kept where the colour fits, high where it does not. From 48,
        // 24 halvings narrow the range to about 0.000003.
        double low = 0, high = m_chroma;
        for (int step = 0; step < 24; ++step) {
            const double middle = (low + high) / 2;
            rgbFromLab(labAt(tone, m_hue, middle), r, g, b);
            (inGamut(r, g, b) ? low : high) = middle;
        }
        // The channels still hold the last middle tried, which may lie outside, so they are
        // computed again at low.
        rgbFromLab(labAt(tone, m_hue, low), r, g, b);
    }
    return ArgbColor::fromChannels(255, channel(r), channel(g), channel(b));
}

} // namespace wendaro
