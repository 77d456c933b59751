/*
 * Checks in a grabbed window image that named items can be read. For each name, expectReadable
 * runs one item check, which first tests the item's text and geometry in scene coordinates, then
 * counts the pixel colours under it. The commonest colour that passes the ink filter becomes the
 * ground, against which both the drawn pixels and the item's declared colour are judged.
 */
#include "screens/support/readable_text.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <optional>
#include <QHash>
#include <QQuickItem>
#include <QQuickWindow>

namespace wendaro::testing {

namespace {

// Undoes the sRGB curve per channel before weighting; the weights add up to 1, so black gives 0
// and white 1.
double luminance(QColor colour)
{
    const auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF())
        + 0.0722 * channel(colour.blueF());
}

// The result is opaque: the bottom colour's own alpha is ignored.
QColor over(QColor top, QColor bottom)
{
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + bottom.redF() * (1 - a)),
        float(top.greenF() * a + bottom.greenF() * (1 - a)),
        float(top.blueF() * a + bottom.blueF() * (1 - a)));
}

// Runs from 0 to 765 and ignores alpha.
int distance(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

// A failed ASSERT leaves only this function, so the caller's loop still checks the remaining
// names.
void expectReadableItem(const ViewHarness& harness, const QImage& image, const QString& name)
{
    SCOPED_TRACE(name.toStdString());
    QQuickItem* item = harness.find(name);
    ASSERT_TRUE(item) << "not shown";
    const QString text = item->property("text").toString();
    EXPECT_FALSE(text.isEmpty());
    const QVariant truncated = item->property("truncated");
    if (truncated.isValid()) {
        EXPECT_FALSE(truncated.toBool()) << "cut short: " << text.toStdString();
    }

    const QRectF shown = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    const QRectF window(QPointF(0, 0), QSizeF(item->window()->size()));
    // One unit of slack on each side absorbs fractional positions.
    EXPECT_TRUE(window.adjusted(-1, -1, 1, 1).contains(shown))
        << "outside the window: " << text.toStdString();
    for (QQuickItem* parent = item->parentItem(); parent; parent = parent->parentItem()) {
        if (!parent->clip())
            continue;
        const QRectF room = parent->mapRectToScene(QRectF(0, 0, parent->width(), parent->height()));
        EXPECT_TRUE(room.adjusted(-1, -1, 1, 1).contains(shown))
            << "clipped by " << parent->objectName().toStdString() << ": " << text.toStdString();
    }

    // Image pixels per window unit: a 1600 pixel wide grab of an 800 wide window gives 2.
    const double ratio = image.width() / window.width();
    const QRect pixels = QRectF(shown.topLeft() * ratio, shown.size() * ratio).toAlignedRect() & image.rect();
    ASSERT_FALSE(pixels.isEmpty());
    QHash<QRgb, int> counts;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000u];
    }
    // The ground is the commonest colour that is not the ink: over a gradient no single ground
    // colour may outnumber the ink's own pixels.
    const QVariant colour = item->property("color");
    const std::optional<QRgb> inkGuess
        = colour.canConvert<QColor>() ? std::optional<QRgb>(colour.value<QColor>().rgb()) : std::nullopt;
    QRgb background = 0;
    int most = 0;
    // The second pass runs only if every colour lies near the ink; it then takes the commonest of
    // them, so the ground is always a colour from the image.
    for (const bool skipInk : { true, false }) {
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            if (skipInk && inkGuess && distance(it.key(), *inkGuess) <= 60)
                continue;
            if (it.value() > most) {
                most = it.value();
                background = it.key();
            }
        }
        if (most > 0)
            break;
    }
    // Three channels off by 20 each make 60 and do not count as drawn; 21 each make 63 and do.
    const bool drawn = std::any_of(
        counts.keyBegin(), counts.keyEnd(), [&](QRgb colour) { return distance(colour, background) > 60; });
    EXPECT_TRUE(drawn) << "no text drawn: " << text.toStdString();

    if (colour.canConvert<QColor>()) {
        const QColor behind = QColor::fromRgb(background);
        // Uses the declared colour, since antialiased glyph edges would blur a measured one.
        // Half-transparent black on white becomes mid grey, about 4:1, and passes.
        const QColor ink = over(colour.value<QColor>(), behind);
        EXPECT_GE(contrastRatio(ink, behind), 3.0) << text.toStdString() << " in " << ink.name().toStdString()
                                                   << " on " << behind.name().toStdString();
    }
}

} // namespace

// The order of the arguments does not matter. The 0.05 keeps the divisor above zero: white and
// black give 1.05 / 0.05 = 21.
double contrastRatio(QColor a, QColor b)
{
    const double first = luminance(a);
    const double second = luminance(b);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

void expectReadable(const ViewHarness& harness, const QImage& image, const QStringList& objectNames)
{
    for (const QString& name : objectNames)
        expectReadableItem(harness, image, name);
}

} // namespace wendaro::testing
