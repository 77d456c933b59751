/*
 * Turns launch at login on and off through a single desktop entry file, whose presence is the
 * whole state: nothing is remembered in memory. The throwing functions build, write and remove the
 * entry, while setLaunchAtLogin and applyAutoStart wrap them and turn exceptions into a log line.
 */
#include "core/startup/auto_start.h"

#include "core/logging/logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace wendaro {

namespace {

const Logger kLog("AutoStartHelper");

// The desktop entry rules: inside a quoted argument ", `, $ and \ take a backslash; the
// value as a whole escapes each backslash once more, and % stands for itself only doubled.
QString quotedExecArgument(const QString& argument)
{
    // Example: a$b becomes a\$b in the loop and a\\$b after the replacement below, while a single
    // backslash in the path ends up as four.
    QString quoted;
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$')
            || c == QLatin1Char('\\')) {
            quoted += QLatin1Char('\\');
        }
        quoted += c;
    }
    // Has to follow the loop, since the backslashes added there must be doubled too.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

QString autostartEntryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/autostart/") + QString::fromLatin1(kAutostartEntryName);
}

QString autostartEntryText(const QString& executablePath)
{
    // A line break would end the Exec line and let the rest of the path be read as further keys,
    // and quoting cannot prevent that.
    for (const QChar c : executablePath) {
        if (c.category() == QChar::Other_Control) {
            throw AutostartEntryError("The program's path cannot be written to an autostart entry");
        }
    }
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Wendaro\n"
                          "Exec=%1 /startup\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(quotedExecArgument(executablePath));
}

bool isAutostartEntryPresent()
{
    return QFileInfo::exists(autostartEntryPath());
}

void switchAutostartEntry(bool enable, const QString& executablePath)
{
    const QString path = autostartEntryPath();
    if (!enable) {
        // Removing an entry that does not exist counts as success.
        if (QFileInfo::exists(path) && !QFile::remove(path)) {
            throw AutostartEntryError(QStringLiteral("Cannot remove %1").arg(path).toStdString());
        }
        return;
    }
    const QString text = autostartEntryText(executablePath);
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        throw AutostartEntryError(QStringLiteral("Cannot create the folder of %1").arg(path).toStdString());
    }
    // QSaveFile writes to a temporary file and replaces the entry only in commit, so a failed
    // write leaves the former entry whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        throw AutostartEntryError(
            QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()).toStdString());
    }
}

void setLaunchAtLogin(bool enable)
{
    try {
        switchAutostartEntry(enable, QCoreApplication::applicationFilePath());
    } catch (const std::exception& error) {
        kLog.warning(QStringLiteral("Failed to switch launch at login"), QString::fromUtf8(error.what()));
    }
}

bool applyAutoStart(bool enable, const QString& executablePath)
{
    try {
        if (isAutostartEntryPresent() != enable) {
            switchAutostartEntry(enable, executablePath);
        }
        // Also reached when nothing had to change: true means that the entry's presence matches
        // enable, not that a file was written.
        return true;
    } catch (const std::exception& error) {
        kLog.warning(QStringLiteral("Failed to save auto start entry"), QString::fromUtf8(error.what()));
        return false;
    }
}

bool applyAutoStart(bool enable)
{
    return applyAutoStart(enable, QCoreApplication::applicationFilePath());
}

} // namespace wendaro
