#include "screens/support/readable_texts.h"

#include "screens/support/view_harness.h"
#include "translations/locale_settings.h"
#include "translations/toolkit_locale.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <QFontMetricsF>
#include <QHash>
#include <QQmlContext>
#include <QQmlProperty>
#include <QRegularExpression>
#include <QSet>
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

// A text drawn in a transparent colour shows nothing (a style's hint that the page replaced).
bool inkless(const QQuickItem* item)
{
    const QVariant colour = item->property("color");
    return colour.canConvert<QColor>() && colour.value<QColor>().alpha() == 0;
}

bool isScrolling(const QQuickItem* item)
{
    return item->inherits("QQuickFlickable");
}

} // namespace

void visitItems(QQuickItem* item, const std::function<void(QQuickItem*)>& visitor)
{
    if (!item || !item->isVisible())
        return;
    visitor(item);
    for (QQuickItem* child : item->childItems())
        visitItems(child, visitor);
}

namespace {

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

// How many pixels of each opaque colour the picture has within `rect` (window coordinates).
QHash<QRgb, int> colourCounts(const QImage& image, const QRectF& rect, qreal ratio)
{
    const QRect pixels
        = QRectF(rect.topLeft() * ratio, rect.size() * ratio).toAlignedRect().intersected(image.rect());
    QHash<QRgb, int> counts;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000];
    return counts;
}

QRgb commonestOf(const QHash<QRgb, int>& counts)
{
    QRgb commonest = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            commonest = it.key();
        }
    }
    return commonest;
}

// The ground is the colour most of the text's area has; the ink is the pixel that stands out
// from it most.
double drawnContrast(const QImage& image, const QRectF& rect, qreal ratio)
{
    const QHash<QRgb, int> counts = colourCounts(image, rect, ratio);
    const QRgb ground = commonestOf(counts);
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

// Whether the item's layout reads right to left (its own or an inherited mirroring).
bool isMirrored(QQuickItem* item)
{
    QQmlContext* context = qmlContext(item);
    if (!context)
        return false;
    const QQmlProperty mirroring(item, QStringLiteral("LayoutMirroring.enabled"), context);
    return mirroring.isValid() && mirroring.read().toBool();
}

// A text with room to spare in a right-to-left layout that stands at the left edge, where
// a person reading that way does not look: the toolkit aligns a text by its own direction
// unless its alignment is set, so a Latin name or number keeps to the left beside labels that
// mirror.
bool standsAtTheWrongEdge(QQuickItem* item)
{
    if (!isMirrored(item))
        return false;
    const int alignment = item->property("effectiveHorizontalAlignment").toInt();
    if (!(alignment & Qt::AlignLeft) || (alignment & (Qt::AlignHCenter | Qt::AlignJustify)))
        return false;
    const auto padding = [item](const char* name) { return item->property(name).toReal(); };
    const qreal room = item->width() - padding("leftPadding") - padding("rightPadding");
    return item->property("contentWidth").toReal() < room - 2;
}

// A text as it is compared with the interface's texts: whatever its case and accents, so
// that a label the style draws in capitals is still known.
QString comparable(const QString& text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString bare;
    bare.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing)
            bare.append(c);
    }
    return bare.toCaseFolded();
}

// The texts of the interface in one language: a cut name or path is the person's own and may
// give way, a cut interface text says less than it should. Texts with values match whatever
// stands in the values' places.
class InterfaceTexts {
public:
    explicit InterfaceTexts(const Translations& texts)
    {
        for (int at = 0; at < textCount(); ++at) {
            const TextInfo& info = textInfo(TextId(at));
            const QString path = info.path.toString();
            switch (info.kind) {
            case TextKind::plain:
                m_plain.insert(comparable(texts.textAt(path)));
                break;
            case TextKind::list:
                for (const QString& item : texts.listAt(path))
                    m_plain.insert(comparable(item));
                break;
            case TextKind::withValues:
            case TextKind::plural: {
                const bool plural = info.kind == TextKind::plural;
                // Counts that reach every plural form of the interface's languages.
                const QList<int> counts = plural ? QList<int> { 0, 1, 2, 3, 11, 100 } : QList<int> { 0 };
                for (const int count : counts) {
                    QVariantList values;
                    if (plural)
                        values.append(count);
                    while (values.size() < info.valueCount)
                        values.append(QString(QChar(0xE001)));
                    const QString shown = comparable(texts.textAt(path, values));
                    // A text that is its values and a sign between them ("3/7") says no
                    // word of its own.
                    const QString fixed = QString(shown).remove(QChar(0xE001));
                    if (std::none_of(fixed.cbegin(), fixed.cend(), [](QChar c) { return c.isLetter(); }))
                        continue;
                    QStringList pieces = shown.split(QChar(0xE001));
                    for (QString& piece : pieces) {
                        piece = QRegularExpression::escape(piece);
                        if (plural)
                            piece.replace(QRegularExpression(QStringLiteral("\\b%1\\b").arg(count)),
                                QStringLiteral("\\d+"));
                    }
                    m_patterns.append(QRegularExpression(
                        QStringLiteral("^%1$").arg(pieces.join(QStringLiteral("[\\s\\S]*"))),
                        QRegularExpression::UseUnicodePropertiesOption));
                }
                break;
            }
            }
        }
    }

    bool contains(const QString& shown) const
    {
        const QString text = comparable(shown);
        return m_plain.contains(text)
            || std::any_of(m_patterns.cbegin(), m_patterns.cend(),
                [&](const QRegularExpression& pattern) { return pattern.match(text).hasMatch(); });
    }

private:
    QSet<QString> m_plain;
    QList<QRegularExpression> m_patterns;
};

const InterfaceTexts& interfaceTexts()
{
    static QHash<int, std::shared_ptr<InterfaceTexts>> known;
    const std::shared_ptr<const Translations> texts = currentTranslations();
    std::shared_ptr<InterfaceTexts>& entry = known[int(texts->meta().locale)];
    if (!entry)
        entry = std::make_shared<InterfaceTexts>(*texts);
    return *entry;
}

// An interface text cut short with an ellipsis or at its last line.
bool cutShort(QQuickItem* item)
{
    return item->inherits("QQuickText") && item->property("truncated").toBool()
        && interfaceTexts().contains(shownText(item));
}

// A label the style draws in capitals turns each letter into its capital on its own, which
// some languages do otherwise (Greek capitals drop their accents); what the language writes
// instead, or empty when the letters' own capitals are right.
QString capitalsOfTheLanguage(QQuickItem* item)
{
    if (item->property("font").value<QFont>().capitalization() != QFont::AllUppercase)
        return {};
    const QString text = shownText(item);
    const QString capitals = toolkitLocale(currentTranslations()->meta().locale).toUpper(text);
    return capitals == text.toUpper() ? QString() : capitals;
}

QColor over(QColor top, QColor bottom)
{
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + bottom.redF() * (1 - a)),
        float(top.greenF() * a + bottom.greenF() * (1 - a)),
        float(top.blueF() * a + bottom.blueF() * (1 - a)));
}

int distance(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

QRgb blend(const QColor& over, double alpha, QRgb under)
{
    const auto mix
        = [&](int top, int bottom) { return int(std::lround(top * alpha + bottom * (1 - alpha))); };
    return qRgb(
        mix(over.red(), qRed(under)), mix(over.green(), qGreen(under)), mix(over.blue(), qBlue(under)));
}

QString describe(const QRectF& rect)
{
    return QStringLiteral("(%1,%2 %3x%4)")
        .arg(rect.x(), 0, 'f', 1)
        .arg(rect.y(), 0, 'f', 1)
        .arg(rect.width(), 0, 'f', 1)
        .arg(rect.height(), 0, 'f', 1);
}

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
    EXPECT_TRUE(window.adjusted(-1, -1, 1, 1).contains(shown))
        << "outside the window: " << text.toStdString();
    for (QQuickItem* parent = item->parentItem(); parent; parent = parent->parentItem()) {
        if (!parent->clip())
            continue;
        const QRectF room = parent->mapRectToScene(QRectF(0, 0, parent->width(), parent->height()));
        EXPECT_TRUE(room.adjusted(-1, -1, 1, 1).contains(shown))
            << "clipped by " << parent->objectName().toStdString() << ": " << text.toStdString();
    }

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
    const bool drawn = std::any_of(
        counts.keyBegin(), counts.keyEnd(), [&](QRgb colour) { return distance(colour, background) > 60; });
    EXPECT_TRUE(drawn) << "no text drawn: " << text.toStdString();

    if (colour.canConvert<QColor>()) {
        const QColor behind = QColor::fromRgb(background);
        const QColor ink = over(colour.value<QColor>(), behind);
        EXPECT_GE(contrastRatio(ink, behind), 3.0) << text.toStdString() << " in " << ink.name().toStdString()
                                                   << " on " << behind.name().toStdString();
    }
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
            || effectiveOpacity(item) < 0.05 || inkless(item))
            return;
        const QString text = shownText(item).left(40);
        const Placement placement = placementOf(window, item);
        if (placement.shown.isEmpty())
            return;
        if (placement.cutByFrame) {
            problems.append(QStringLiteral("\"%1\" is cut off").arg(text));
            return;
        }
        if (cutShort(item))
            problems.append(QStringLiteral("\"%1\" is cut short").arg(text));
        const QString capitals = capitalsOfTheLanguage(item);
        if (!capitals.isEmpty())
            problems.append(QStringLiteral("\"%1\" is drawn in capitals letter by letter, not as \"%2\"")
                                .arg(text, capitals));
        // Disabled controls may fade their texts; a line that a scrolling view shows only the
        // edge of has too few pixels to tell its ink.
        if (item->isEnabled() && placement.shown.height() >= std::min(placement.rect.height(), 12.0)) {
            const double contrast = drawnContrast(image, placement.shown, ratio);
            if (contrast < kMinimumContrast)
                problems.append(QStringLiteral("\"%1\" stands out only %2:1 from its ground")
                                    .arg(text)
                                    .arg(contrast, 0, 'f', 2));
        }
        if (standsAtTheWrongEdge(item))
            problems.append(
                QStringLiteral("\"%1\" stands at the left edge of a right-to-left layout").arg(text));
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
        const QString shown = comparable(shownText(item));
        missing.removeIf([&](const QString& text) { return comparable(text) == shown; });
    });
    return missing;
}

double contrastRatio(QRgb a, QRgb b)
{
    return contrastRatio(QColor(a), QColor(b));
}

QRectF paintedTextRect(const QQuickItem& text)
{
    const double width = std::min(text.width(), text.property("contentWidth").toDouble());
    const double height = std::min(text.height(), text.property("contentHeight").toDouble());
    const int horizontal = text.property("effectiveHorizontalAlignment").toInt();
    const int vertical = text.property("verticalAlignment").toInt();
    double x = 0;
    if (horizontal & Qt::AlignRight)
        x = text.width() - width;
    else if (horizontal & Qt::AlignHCenter)
        x = (text.width() - width) / 2;
    double y = 0;
    if (vertical & Qt::AlignBottom)
        y = text.height() - height;
    else if (vertical & Qt::AlignVCenter)
        y = (text.height() - height) / 2;
    return text.mapRectToScene(QRectF(x, y, width, height));
}

QString textLegibilityProblem(
    const QImage& image, qreal pixelRatio, const QQuickItem& text, double minContrast)
{
    const QString what = QStringLiteral("\"%1\" ").arg(text.property("text").toString());
    if (!text.isVisible() || text.property("text").toString().isEmpty())
        return what + QStringLiteral("is not shown");
    const double opacity = effectiveOpacity(&text);
    if (opacity < 0.3)
        return what + QStringLiteral("is almost transparent");
    const QRectF painted = paintedTextRect(text);
    if (painted.width() < 4 || painted.height() < 4)
        return what + QStringLiteral("has no room: ") + describe(painted);
    const QRectF window(QPointF(0, 0), QSizeF(image.size()) / pixelRatio);
    if (!window.adjusted(-0.5, -0.5, 0.5, 0.5).contains(painted))
        return what + QStringLiteral("leaves the window: ") + describe(painted);
    for (const QQuickItem* parent = text.parentItem(); parent; parent = parent->parentItem()) {
        if (!parent->clip())
            continue;
        const QRectF shown = parent->mapRectToScene(parent->boundingRect());
        if (!shown.adjusted(-0.5, -0.5, 0.5, 0.5).contains(painted))
            return what + QStringLiteral("is cut off at ") + describe(shown) + QStringLiteral(": ")
                + describe(painted);
    }

    // What lies behind is the colour most of the text's area has; the glyphs are the pixels
    // that stand out from it.
    const QRect pixels = QRectF(painted.topLeft() * pixelRatio, painted.size() * pixelRatio)
                             .toAlignedRect()
                             .intersected(image.rect());
    QHash<QRgb, int> counts;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000u];
    }
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    }
    const QColor colour = text.property("color").value<QColor>();
    const QRgb expected = blend(colour, colour.alphaF() * opacity, background);
    const double contrast = contrastRatio(expected, background);
    if (contrast < minContrast)
        return what
            + QStringLiteral("is too faint: contrast %1 against %2")
                  .arg(contrast, 0, 'f', 2)
                  .arg(QColor(background).name());
    int ink = 0;
    const double inkContrast = 1 + (contrast - 1) / 3;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (contrastRatio(it.key(), background) >= inkContrast)
            ink += it.value();
    }
    if (ink < std::max(6, pixels.width() * pixels.height() / 100))
        return what + QStringLiteral("is not drawn or is covered at ") + describe(painted);
    return {};
}

void expectReadable(const ViewHarness& harness, const QImage& image, const QStringList& objectNames)
{
    for (const QString& name : objectNames)
        expectReadableItem(harness, image, name);
}

QColor commonestColour(const QImage& image, const QRectF& area, qreal pixelRatio)
{
    return QColor::fromRgb(commonestOf(colourCounts(image, area, pixelRatio)));
}

} // namespace wendaro::testing
