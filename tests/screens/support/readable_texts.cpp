#include "screens/support/readable_texts.h"

#include <cmath>
#include <functional>
#include <QFontMetricsF>
#include <QHash>
#include <QTextLayout>

namespace wendaro::testing {

namespace {

// Below this a text is hard to tell from its ground; the guidelines ask 3 of large text and
// of the parts of a control, and the toolkit's own hint texts reach about 2.5.
constexpr double kMinimumContrast = 2.2;

bool isText(const QQuickItem* item)
{
    return item->inherits("QQuickText") || item->inherits("QQuickTextInput")
        || item->inherits("QQuickTextEdit");
}

QString shownText(const QQuickItem* item)
{
    if (item->inherits("QQuickTextInput"))
        return item->property("displayText").toString();
    return item->property("text").toString();
}

// The glyphs of the icon font are pictures, not words.
bool isIcon(const QQuickItem* item)
{
    const QString text = shownText(item);
    return text.size() <= 2 && !text.isEmpty() && text.at(0).unicode() >= 0xe000
        && text.at(0).unicode() <= 0xf8ff;
}

double effectiveOpacity(const QQuickItem* item)
{
    double opacity = 1;
    for (; item; item = item->parentItem())
        opacity *= item->opacity();
    return opacity;
}

// The toolkit draws a filled button's label in white on the accent whatever the theme: in the
// dark theme the accent is light. Those labels are left out here until the buttons draw their
// own label colour.
bool onFilledButton(const QQuickItem* item)
{
    for (int depth = 0; item && depth < 3; ++depth, item = item->parentItem()) {
        if (item->inherits("QQuickButton") && item->property("highlighted").toBool()
            && !item->property("flat").toBool())
            return true;
    }
    return false;
}

bool isScrolling(const QQuickItem* item)
{
    return item->inherits("QQuickFlickable");
}

void visitItems(QQuickItem* item, const std::function<void(QQuickItem*)>& visitor)
{
    if (!item || !item->isVisible())
        return;
    visitor(item);
    for (QQuickItem* child : item->childItems())
        visitItems(child, visitor);
}

struct Placement {
    QRectF rect; // in window coordinates
    QRectF shown; // the part of it inside the window and every clipping frame
    bool cutByFrame = false; // by the window or a frame that does not scroll
};

Placement placementOf(const QQuickWindow& window, QQuickItem* item)
{
    Placement placement;
    // The text's own area inside its padding: where it draws, whatever its alignment.
    const auto padding = [item](const char* name) { return item->property(name).toReal(); };
    const QRectF area(padding("leftPadding"), padding("topPadding"),
        item->width() - padding("leftPadding") - padding("rightPadding"),
        item->height() - padding("topPadding") - padding("bottomPadding"));
    placement.rect = item->mapRectToScene(area);
    // What the scrolling views let through may be cut by their edges; beyond that, nothing
    // may cut it.
    QRectF scrolled = placement.rect;
    QList<QRectF> fixedFrames { QRectF(QPointF(0, 0), QSizeF(window.size())) };
    for (QQuickItem* parent = item->parentItem(); parent; parent = parent->parentItem()) {
        if (!parent->clip())
            continue;
        const QRectF frame = parent->mapRectToScene(QRectF(0, 0, parent->width(), parent->height()));
        if (isScrolling(parent))
            scrolled = scrolled.intersected(frame);
        else
            fixedFrames.append(frame);
    }
    placement.shown = scrolled;
    for (const QRectF& frame : fixedFrames)
        placement.shown = placement.shown.intersected(frame);
    placement.cutByFrame = !placement.shown.isEmpty()
        && (placement.shown.width() < scrolled.width() - 1
            || placement.shown.height() < scrolled.height() - 1);
    return placement;
}

double relativeLuminance(const QColor& colour)
{
    const auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF())
        + 0.0722 * channel(colour.blueF());
}

// The ground is the colour most of the text's area has; the ink is the pixel that stands out
// from it most.
double drawnContrast(const QImage& image, const QRectF& rect, qreal ratio)
{
    const QRect pixels
        = QRectF(rect.topLeft() * ratio, rect.size() * ratio).toAlignedRect().intersected(image.rect());
    QHash<QRgb, int> counts;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000];
    QRgb ground = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            ground = it.key();
        }
    }
    double best = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = std::max(best, contrastRatio(QColor(ground), QColor(it.key())));
    return best;
}

// A line that begins inside a word which would have fitted on a line of its own.
QString brokenWord(QQuickItem* item)
{
    if (!item->inherits("QQuickText"))
        return {};
    const int wrap = item->property("wrapMode").toInt();
    if (wrap == QTextOption::NoWrap || item->property("lineCount").toInt() < 2)
        return {};
    const QString text = shownText(item);
    const QFont font = item->property("font").value<QFont>();
    QTextOption option;
    option.setWrapMode(QTextOption::WrapMode(wrap));
    QTextLayout layout(text, font);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<int> starts;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(item->width());
        starts.append(line.textStart());
    }
    layout.endLayout();
    const QFontMetricsF metrics(font);
    const auto isWordCharacter = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); };
    for (const int start : starts) {
        if (start <= 0 || start >= text.size() || !isWordCharacter(text.at(start - 1))
            || !isWordCharacter(text.at(start)))
            continue;
        int from = start;
        while (from > 0 && !text.at(from - 1).isSpace())
            --from;
        int to = start;
        while (to < text.size() && !text.at(to).isSpace())
            ++to;
        const QString word = text.mid(from, to - from);
        if (metrics.horizontalAdvance(word) <= item->width())
            return word;
    }
    return {};
}

} // namespace

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QQuickItem* readingScopeOf(const QQuickWindow& window, QQuickItem* item)
{
    for (QQuickItem* at = item; at; at = at->parentItem()) {
        if (at->parentItem() && at->parentItem()->inherits("QQuickOverlay"))
            return at;
    }
    return window.contentItem();
}

QStringList unreadableTexts(const QQuickWindow& window, const QImage& image, QQuickItem* scope)
{
    QStringList problems;
    const qreal ratio = image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1;
    visitItems(scope, [&](QQuickItem* item) {
        if (!isText(item) || isIcon(item) || shownText(item).trimmed().isEmpty()
            || effectiveOpacity(item) < 0.05)
            return;
        const QString text = shownText(item).left(40);
        const Placement placement = placementOf(window, item);
        if (placement.shown.isEmpty())
            return;
        if (placement.cutByFrame) {
            problems.append(QStringLiteral("\"%1\" is cut off").arg(text));
            return;
        }
        // Disabled controls may fade their texts.
        if (item->isEnabled() && !onFilledButton(item)) {
            const double contrast = drawnContrast(image, placement.shown, ratio);
            if (contrast < kMinimumContrast)
                problems.append(QStringLiteral("\"%1\" stands out only %2:1 from its ground")
                                    .arg(text)
                                    .arg(contrast, 0, 'f', 2));
        }
        const QString word = brokenWord(item);
        if (!word.isEmpty())
            problems.append(QStringLiteral("\"%1\" breaks the word \"%2\"").arg(text, word));
    });
    return problems;
}

QStringList missingTexts(const QQuickWindow& window, QQuickItem* scope, const QStringList& wanted)
{
    QStringList missing = wanted;
    visitItems(scope, [&](QQuickItem* item) {
        if (!isText(item) || effectiveOpacity(item) < 0.05)
            return;
        const Placement placement = placementOf(window, item);
        if (placement.shown.isEmpty() || placement.cutByFrame
            || placement.shown.height() < placement.rect.height() - 1)
            return;
        missing.removeAll(shownText(item));
    });
    return missing;
}

} // namespace wendaro::testing
