/*
 * Builds the plain texts in which the network log page shows and copies the settings, displays,
 * window, system and addresses. The formatting functions work only on their arguments, while the
 * last two query QSysInfo and QLocale and pass the result through the same kind of formatting.
 * Nothing is kept between calls.
 */
#include "screens/netlog/diagnostics_text.h"

#include "core/records/record.h"

#include <QLocale>
#include <QSysInfo>

namespace wendaro {

namespace {

QString numberText(double value)
{
    // Six significant digits without trailing zeros: 1.0 gives "1" and 1.25 gives "1.25".
    return QString::number(value, 'g', 6);
}

QString sizeText(const QSize& size)
{
    return QString::number(size.width()) + QLatin1Char('x') + QString::number(size.height());
}

} // namespace

QString settingsSummaryText(const SettingsState& settings)
{
    // The record's own text is reused and only its outer brackets and the shared folders are
    // replaced. Each search starts where the previous one matched, so the names must come in this
    // order; if a marker is absent, the unchanged text is returned.
    const QString text = toText(settings);
    const QString rootsName = QStringLiteral("sharedRoots: ");
    const QString nextName = QStringLiteral(", gridView: ");
    const qsizetype open = text.indexOf(QLatin1Char('('));
    const qsizetype rootsAt = text.indexOf(rootsName, open);
    const qsizetype nextAt = text.indexOf(nextName, rootsAt);
    if (open < 0 || rootsAt < 0 || nextAt < 0 || !text.endsWith(QLatin1Char(')'))) {
        return text;
    }
    QStringList roots;
    for (const SharedRoot& root : settings.sharedRoots) {
        roots.append(root.textForm());
    }
    const qsizetype afterRoots = rootsAt + rootsName.size();
    // For "S(a: 1, sharedRoots: X, gridView: false)" the first slice is "a: 1, sharedRoots: ", the
    // folders follow in square brackets, and the last slice is ", gridView: false". Its length
    // leaves out the closing parenthesis, which the brace replaces.
    return QLatin1Char('{') + text.mid(open + 1, afterRoots - open - 1) + QLatin1Char('[')
        + roots.join(QStringLiteral(", ")) + QLatin1Char(']') + text.mid(nextAt, text.size() - 1 - nextAt)
        + QLatin1Char('}');
}

QString displayText(const DisplayInfo& display)
{
    const QRect& area = display.visibleArea;
    // One arg() call with all the values replaces the markers in a single pass, so a display name
    // containing "%1" is not expanded again.
    return QStringLiteral("Display(id: %1, name: %2, size: %3, visiblePosition: %4,%5, visibleSize: %6, "
                          "scaleFactor: %7)")
        .arg(QString::number(display.id), display.name, sizeText(display.size), QString::number(area.x()),
            QString::number(area.y()), sizeText(area.size()), numberText(display.scaleFactor));
}

QString mediaInfoText(const MediaInfo& media)
{
    // The padding is fixed text; no insets are read.
    return QStringLiteral("MediaInfo(size: %1, devicePixelRatio: %2, brightness: %3, padding: 0,0,0,0)")
        .arg(sizeText(media.size), numberText(media.devicePixelRatio), media.brightness);
}

QString operatingSystemText(const QString& name, const QString& version, const QString& localeName)
{
    return name + QLatin1Char('\n') + version + QLatin1Char('\n') + localeName;
}

QString commandLineText(const QString& programPath, const QStringList& arguments)
{
    if (arguments.isEmpty()) {
        return programPath;
    }
    return programPath + QLatin1Char(' ') + arguments.join(QLatin1Char(' '));
}

QString addressesText(const QStringList& addresses)
{
    return addresses.isEmpty() ? QStringLiteral("-") : addresses.join(QLatin1Char('\n'));
}

QString systemInfoText()
{
    const QList<std::pair<const char*, QString>> values {
        { "prettyProductName", QSysInfo::prettyProductName() },
        { "productType", QSysInfo::productType() },
        { "productVersion", QSysInfo::productVersion() },
        { "kernelType", QSysInfo::kernelType() },
        { "kernelVersion", QSysInfo::kernelVersion() },
        { "currentCpuArchitecture", QSysInfo::currentCpuArchitecture() },
        { "buildAbi", QSysInfo::buildAbi() },
        { "machineHostName", QSysInfo::machineHostName() },
    };
    QStringList parts;
    for (const auto& [name, value] : values) {
        parts.append(QLatin1String(name) + QStringLiteral(": ") + value);
    }
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

QString thisOperatingSystemText()
{
    return operatingSystemText(QSysInfo::prettyProductName(),
        QSysInfo::kernelType() + QLatin1Char(' ') + QSysInfo::kernelVersion(), QLocale::system().name());
}

} // namespace wendaro
