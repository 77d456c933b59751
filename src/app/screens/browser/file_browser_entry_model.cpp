#include "screens/browser/file_browser_entry_model.h"

#include "core/files/entry_key.h"
#include "screens/browser/file_browser_page_state.h"
#include "screens/common/screen_format.h"
#include "transfers/downloads/download_manager.h"
#include "translations/generated/translation_tree.h"
#include "translations/locale_settings.h"

#include <cmath>
#include <QDateTime>

namespace wendaro {

namespace {

struct RowDownload {
    FileBrowserEntryModel::Download status = FileBrowserEntryModel::Download::Idle;
    qint64 received = 0;
    std::optional<qint64> total;
};

RowDownload downloadOf(const DownloadManager& downloads, const FileEntryDto& entry)
{
    const auto task = downloads.findDownloadTask(entry);
    if (!task)
        return {};
    return { FileBrowserEntryModel::Download(int(task->status)), task->receivedBytes,
        task->totalBytes ? task->totalBytes : entry.sizeBytes };
}

// The fraction received, or -1 while the size is unknown.
double progressOf(const RowDownload& download)
{
    if (!download.total || *download.total <= 0)
        return -1;
    return std::clamp(double(download.received) / double(*download.total), 0.0, 1.0);
}

} // namespace

FileBrowserEntryModel::FileBrowserEntryModel(const FileBrowserPageState& page, QObject* parent)
    : QAbstractListModel(parent)
    , m_page(page)
{
}

int FileBrowserEntryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QHash<int, QByteArray> FileBrowserEntryModel::roleNames() const
{
    return {
        { KeyRole, "key" },
        { NameRole, "name" },
        { IsFolderRole, "isFolder" },
        { BadgeRole, "badge" },
        { SubtitleRole, "subtitle" },
        { SizeTextRole, "sizeText" },
        { SelectedRole, "selected" },
        { FocusedRole, "focused" },
        { DownloadStatusRole, "downloadStatus" },
        { ProgressRole, "progress" },
        { PercentTextRole, "percentText" },
        { ProgressTextRole, "progressText" },
        { FolderDownloadingRole, "folderDownloading" },
        { TrailingRole, "trailing" },
    };
}

QVariant FileBrowserEntryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const FileEntryDto& entry = m_entries.at(index.row());
    const bool folder = entry.kind == FileEntryKind::directory;
    const auto texts = currentTranslations();
    const auto download = [&] { return folder ? RowDownload {} : downloadOf(m_page.downloads(), entry); };
    const auto folderDownloading
        = [&] { return folder && m_page.downloads().findDownloadBatch(entry) != nullptr; };
    switch (Role(role)) {
    case KeyRole:
        return entryKey(entry);
    case NameRole:
        return entry.name;
    case IsFolderRole:
        return folder;
    case BadgeRole:
        return entry.extension.isEmpty() ? texts->browser().fileBadge() : entry.extension.toUpper();
    case SubtitleRole: {
        QStringList parts;
        if (folderDownloading())
            parts.append(texts->transfers().statusDownloading());
        const RowDownload state = download();
        if (state.status == Download::Queued)
            parts.append(texts->transfers().statusQueued());
        else if (state.status == Download::Downloading)
            parts.append(
                texts->transfers().progressOf(formatBytes(state.received), formatBytes(state.total)));
        else if (state.status == Download::Failed)
            parts.append(texts->transfers().downloadFailed());
        if (!folder && state.status != Download::Downloading)
            parts.append(formatBytes(entry.sizeBytes));
        if (entry.modifiedMs)
            parts.append(formatDateTime(QDateTime::fromMSecsSinceEpoch(*entry.modifiedMs)));
        return parts.join(QStringLiteral(" \u2022 "));
    }
    case SizeTextRole: {
        if (folder)
            return QString();
        const RowDownload state = download();
        if (state.status == Download::Downloading)
            return texts->transfers().progressOf(formatBytes(state.received), formatBytes(state.total));
        return formatBytes(entry.sizeBytes);
    }
    case SelectedRole:
        return m_page.isSelected(entryKey(entry));
    case FocusedRole:
        return m_page.focusedKey() == entryKey(entry);
    case DownloadStatusRole:
        return int(download().status);
    case ProgressRole:
        return progressOf(download());
    case PercentTextRole: {
        const double progress = progressOf(download());
        return progress < 0 ? QString() : texts->transfers().percent(int(std::lround(progress * 100)));
    }
    case ProgressTextRole: {
        const RowDownload state = download();
        return texts->transfers().progressOf(formatBytes(state.received), formatBytes(state.total));
    }
    case FolderDownloadingRole:
        return folderDownloading();
    case TrailingRole: {
        const QString key = entryKey(entry);
        if (m_page.openingEntryKey() == key && m_page.isOpeningFolder())
            return int(Trailing::Spinner);
        if (m_page.selectionMode())
            return int(Trailing::CheckBox);
        const RowDownload state = download();
        if (folderDownloading() || state.status == Download::Queued || state.status == Download::Downloading)
            return int(Trailing::CancelDownload);
        // A paired host's entries can always be downloaded or saved, this computer's files
        // shared; this computer's folders have only the write actions.
        const bool hasMenu = !m_page.isLocal() || !folder || m_page.writeActionsEnabled();
        return int(hasMenu ? Trailing::Menu : Trailing::None);
    }
    }
    return {};
}

QVariantMap FileBrowserEntryModel::rowAt(int row) const
{
    QVariantMap values;
    const QModelIndex at = index(row);
    const auto names = roleNames();
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        values.insert(QString::fromLatin1(it.value()), data(at, it.key()));
    return values;
}

void FileBrowserEntryModel::setEntries(const QList<FileEntryDto>& entries)
{
    bool sameKeys = entries.size() == m_entries.size();
    for (qsizetype i = 0; sameKeys && i < entries.size(); ++i)
        sameKeys = entries.at(i).rootId == m_entries.at(i).rootId
            && entries.at(i).relativePath == m_entries.at(i).relativePath;
    if (!sameKeys) {
        beginResetModel();
        m_entries = entries;
        endResetModel();
        return;
    }
    m_entries = entries;
    if (!m_entries.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_entries.size()) - 1));
}

void FileBrowserEntryModel::refreshRowStates()
{
    if (m_entries.isEmpty())
        return;
    Q_EMIT dataChanged(index(0), index(int(m_entries.size()) - 1),
        { SubtitleRole, SizeTextRole, SelectedRole, FocusedRole, DownloadStatusRole, ProgressRole,
            PercentTextRole, ProgressTextRole, FolderDownloadingRole, TrailingRole });
}

} // namespace wendaro
