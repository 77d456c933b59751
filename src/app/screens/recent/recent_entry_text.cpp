/*
 * Turns a history entry and its action into the texts and icon codes that the list rows and the
 * details sheet share. The folder path builds on the parent folder, which is brought to "/" first
 * and only then given the separator to show.
 */
#include "screens/recent/recent_entry_text.h"

#include "translations/locale_settings.h"

namespace wendaro {

QString recentEntryParentFolder(const RecentFileEntry& entry)
{
    QString path = entry.relativePath;
    // With one kind of separator a single search finds the last one: "a\b/c.txt" gives "a/b", and
    // "c.txt" gives nothing.
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash);
}

QString recentEntryFolderPath(const RecentFileEntry& entry)
{
    const QString parent = recentEntryParentFolder(entry);
    // Returning here keeps a separator from trailing behind the root's name.
    if (parent.isEmpty())
        return entry.rootDisplayName;
    const bool windowsPeer
        = entry.direction == RecentFileDirection::outgoing && entry.peerDeviceType == DeviceType::windows;
    const QString separator = windowsPeer ? QStringLiteral("\\") : QStringLiteral("/");
    QString shown = parent;
    // With the root "Docs" and "a/b/c.txt" this ends as "Docs\a\b" for an upload to a Windows peer
    // and "Docs/a/b" otherwise.
    shown.replace(QLatin1Char('/'), separator);
    return entry.rootDisplayName + separator + shown;
}

QString shortenPeerName(const QString& name)
{
    // 29 characters and three dots make 32, so a name of 33 comes out at 32. QString counts UTF-16
    // units.
    return name.size() <= 32 ? name : name.left(29) + QStringLiteral("...");
}

QString recentActionLabel(RecentFileAction action)
{
    const HistoryTranslations& texts = currentTranslations()->history();
    switch (action) {
    case RecentFileAction::download:
        return texts.actionDownloaded();
    case RecentFileAction::save:
        return texts.actionSaved();
    case RecentFileAction::upload:
        return texts.actionUploaded();
    case RecentFileAction::createFolder:
        return texts.actionFolderCreated();
    case RecentFileAction::rename:
        return texts.actionRenamed();
    case RecentFileAction::trash:
        return texts.actionMovedToTrash();
    case RecentFileAction::delete_:
        return texts.actionDeletedPermanently();
    case RecentFileAction::openLocal:
        return texts.actionOpened();
    }
    // Reached only by a value outside the cases; with no default, compilers can warn when a new
    // action is left out.
    return {};
}

int recentActionIcon(RecentFileAction action)
{
    switch (action) {
    case RecentFileAction::download:
        return 0xf090;
    case RecentFileAction::save:
        return 0xe161;
    case RecentFileAction::upload:
        return 0xf09b;
    case RecentFileAction::createFolder:
        return 0xe2cc;
    case RecentFileAction::rename:
        return 0xe9a2;
    case RecentFileAction::trash:
        return 0xe92e;
    case RecentFileAction::delete_:
        return 0xe92b;
    case RecentFileAction::openLocal:
        return 0xe89e;
    }
    return 0;
}

} // namespace wendaro
