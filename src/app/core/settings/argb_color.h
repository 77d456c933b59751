#pragma once

#include "core/records/record.h"

#include <QColor>

namespace wendaro {

// A colour as the 32-bit ARGB value it is stored as: alpha in bits 24-31, red 16-23, green
// 8-15, blue 0-7. A value type rather than QColor so that it compares exactly and has a
// JSON form in the settings record.
struct ArgbColor {
    WENDARO_RECORD(ArgbColor)
    quint32 argb = 0;

    static auto fields() { return std::tuple { field("argb", &ArgbColor::argb) }; }

    static ArgbColor fromChannels(int alpha, int red, int green, int blue)
    {
        return { (quint32(alpha & 0xff) << 24) | (quint32(red & 0xff) << 16) | (quint32(green & 0xff) << 8)
            | quint32(blue & 0xff) };
    }
    static ArgbColor fromQColor(const QColor& color) { return { quint32(color.rgba()) }; }

    int alpha() const { return int((argb >> 24) & 0xff); }
    int red() const { return int((argb >> 16) & 0xff); }
    int green() const { return int((argb >> 8) & 0xff); }
    int blue() const { return int(argb & 0xff); }

    // The component values in the sRGB colour space: channel / 255.
    double alphaF() const { return alpha() / 255.0; }
    double redF() const { return red() / 255.0; }
    double greenF() const { return green() / 255.0; }
    double blueF() const { return blue() / 255.0; }

    QColor toQColor() const { return QColor::fromRgba(QRgb(argb)); }
};

} // namespace wendaro
