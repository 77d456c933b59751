/*
 * Presents the listed entries as rows for the browser's views. Only the entries are stored here;
 * selection, focus, opening and download state are read from the page and its download manager
 * whenever data() is called. A change in that state is therefore invisible to a view until
 * refreshRowStates() announces it, while setEntries() announces changes of the listing itself. The
 * page is held by reference and must outlive the model.
 */
#include "screens/browser/browser_listing_model.h"

#include "core/files/entry_key.h"
#include "screens/browser/file_browser_entry_model.h"
#include "screens/browser/file_browser_page_state.h"
#include "screens/common/screen_format.h"
#include "transfers/downloads/download_manager.h"
#include "translations/generated/translation_tree.h"
#include "translations/locale_settings.h"

#include <cmath>
#include <QDateTime>

namespace wendaro {

using Model = FileBrowserEntryModel;
using Role = Model::Role;
using Trailing = FileBrowserEntryModel::Trailing;
using Download = FileBrowserEntryModel::Download;

namespace {

// Download state of one row. The defaults stand for a folder or a file without a download task.
struct RowDownload {
    Download status = Download::Idle;
    qint64 received = 0;
    std::optional<qint64> total;
    QString error;
};

RowDownload downloadOf(const DownloadManager& downloads, const FileEntryDto& entry)
{
    const auto task = downloads.findDownloadTask(entry);
    if (!task)
        return {};
    // The cast needs Download and the task's status to number their values alike, so a change to
    // one enum must be made in the other. While the task has no total, the size from the listing
    // stands in for it.
    return { Download(int(task->status)), task->receivedBytes,
        task->totalBytes ? task->totalBytes : entry.sizeBytes, task->error.value_or(QString()) };
}

// The fraction received, or -1 while the size is unknown.
double progressOf(const RowDownload& download)
{
    // A total of zero also gives -1, which keeps the division below from dividing by zero.
    if (!download.total || *download.total <= 0)
        return -1;
    // The listed size can be out of date: 300 bytes received of a listed 200 give 1.0, not 1.5.
    return std::clamp(double(download.received) / double(*download.total), 0.0, 1.0);
}

} // namespace

BrowserListingModel::BrowserListingModel(const FileBrowserPageState& page, QObject* parent)
    : QAbstractListModel(parent)
    , m_page(page)
{
}

int BrowserListingModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: rows have no children, so a valid parent has none to count.
    return parent.isValid() ? 0 : int(m_entries.size());
}

QHash<int, QByteArray> BrowserListingModel::roleNames() const
{
    return {
        { Model::KeyRole, "key" },
        { Model::NameRole, "name" },
        { Model::IsFolderRole, "isFolder" },
        { Model::BadgeRole, "badge" },
        { Model::SubtitleRole, "subtitle" },
        { Model::SizeTextRole, "sizeText" },
        { Model::SelectedRole, "selected" },
        { Model::FocusedRole, "focused" },
        { Model::DownloadStatusRole, "downloadStatus" },
        { Model::ProgressRole, "progress" },
        { Model::PercentTextRole, "percentText" },
        { Model::ProgressTextRole, "progressText" },
        { Model::FolderDownloadingRole, "folderDownloading" },
        { Model::TrailingRole, "trailing" },
    };
}

QVariant BrowserListingModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const FileEntryDto& entry = m_entries.at(index.row());
    const bool folder = entry.kind == FileEntryKind::directory;
    const auto texts = currentTranslations();
    // Lambdas, so that the download manager is searched only for roles that need it; names and
    // keys do without.
    const auto download = [&] { return folder ? RowDownload {} : downloadOf(m_page.downloads(), entry); };
    const auto folderDownloading
        = [&] { return folder && m_page.downloads().findDownloadBatch(entry) != nullptr; };
    switch (Role(role)) {
    case Model::KeyRole:
        return entryKey(entry);
    case Model::NameRole:
        return entry.name;
    case Model::IsFolderRole:
        return folder;
    case Model::BadgeRole:
        // An extension of "pdf" gives "PDF"; without one the translated general badge is used.
        return entry.extension.isEmpty() ? texts->browser().fileBadge() : entry.extension.toUpper();
    case Model::SubtitleRole: {
        const QString separator = QStringLiteral(" \u2022 ");
        // `parts` holds what is going on, `facts` the size and date, and they are joined in that
        // order. A queued file shows its status, size and date. A downloading one leaves out the
        // size, because its progress text already carries the total.
        QStringList parts;
        if (folderDownloading())
            parts.append(texts->transfers().statusDownloading());
        const RowDownload state = download();
        if (state.status == Download::Queued)
            parts.append(texts->transfers().statusQueued());
        else if (state.status == Download::Downloading)
            parts.append(
                texts->transfers().progressOf(formatBytes(state.received), formatBytes(state.total)));
        QStringList facts;
        if (!folder && state.status != Download::Downloading)
            facts.append(formatBytes(entry.sizeBytes));
        if (entry.modifiedMs)
            facts.append(formatDateTime(QDateTime::fromMSecsSinceEpoch(*entry.modifiedMs)));
        // `parts` is empty here: a folder has no download state of its own, and a failed file is
        // neither queued nor downloading. Leaving it out of the text loses nothing.
        if (state.status == Download::Failed) {
            // Why it failed takes a line of its own, the size and the date under it.
            QStringList failed { texts->transfers().downloadFailed() };
            if (!state.error.isEmpty())
                failed.append(state.error);
            return failed.join(separator) + QLatin1Char('\n') + facts.join(separator);
        }
        return (parts + facts).join(separator);
    }
    case Model::SizeTextRole: {
        if (folder)
            return QString();
        const RowDownload state = download();
        if (state.status == Download::Downloading)
            return texts->transfers().progressOf(formatBytes(state.received), formatBytes(state.total));
        return formatBytes(entry.sizeBytes);
    }
    case Model::SelectedRole:
        return m_page.isSelected(entryKey(entry));
    case Model::FocusedRole:
        return m_page.focusedKey() == entryKey(entry);
    case Model::DownloadStatusRole:
        return int(download().status);
    case Model::ProgressRole:
        return progressOf(download());
    case Model::PercentTextRole: {
        const double progress = progressOf(download());
        // Unknown progress gives an empty text instead of a negative percentage. One byte of three
        // is 0.333, shown as 33.
        return progress < 0 ? QString() : texts->transfers().percent(int(std::lround(progress * 100)));
    }
    case Model::ProgressTextRole: {
        const RowDownload state = download();
        // Not tied to the status: a file without a task gives zero received bytes and no total.
        return texts->transfers().progressOf(formatBytes(state.received), formatBytes(state.total));
    }
    case Model::FolderDownloadingRole:
        return folderDownloading();
    case Model::TrailingRole: {
        const QString key = entryKey(entry);
        // The order of these checks is the order of precedence. A folder being opened shows the
        // spinner even in selection mode, and in selection mode a downloading file shows its check
        // box, not the cancel button.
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

// Replaces the listing, with a full reset only if the rows are other entries or in another order.
// Going from a, b to b, a resets; the same two files with new sizes only report changed data, so a
// view can keep its rows and position.
void BrowserListingModel::setEntries(const QList<FileEntryDto>& entries)
{
    // Comparing the sizes first keeps the loop in range, as it does not run when they differ.
    bool sameKeys = entries.size() == m_entries.size();
    for (qsizetype i = 0; sameKeys && i < entries.size(); ++i)
        sameKeys = entries.at(i).rootId == m_entries.at(i).rootId
            && entries.at(i).relativePath == m_entries.at(i).relativePath;
    // Lowercase names, one per row of m_entries; both lists are replaced together so that their
    // indexes keep matching.
    QList<QString> lowerNames;
    lowerNames.reserve(entries.size());
    for (const FileEntryDto& entry : entries)
        lowerNames.append(entry.name.toLower());
    if (!sameKeys) {
        // Qt requires the data to change between these two calls, so that views drop their old
        // indexes first.
        beginResetModel();
        m_entries = entries;
        m_lowerNames = std::move(lowerNames);
        endResetModel();
        return;
    }
    m_entries = entries;
    m_lowerNames = std::move(lowerNames);
    // No roles are given, which tells views that all of them may have changed. An empty list has
    // no last row to name.
    if (!m_entries.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_entries.size()) - 1));
}

// Announces the roles that depend on the page or its downloads. A new role that reads either has
// to be added to this list, or views will keep its old value.
void BrowserListingModel::refreshRowStates()
{
    if (m_entries.isEmpty())
        return;
    Q_EMIT dataChanged(index(0), index(int(m_entries.size()) - 1),
        { Model::SubtitleRole, Model::SizeTextRole, Model::SelectedRole, Model::FocusedRole,
            Model::DownloadStatusRole, Model::ProgressRole, Model::PercentTextRole, Model::ProgressTextRole,
            Model::FolderDownloadingRole, Model::TrailingRole });
}

} // namespace wendaro
