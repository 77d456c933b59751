/*
 * Backs the sheet that describes one history entry and reports how it was closed.
 * showRecentEntryDetailsSheet() opens the sheet with a state holding its own copy of the entry,
 * then waits for the answer. openFolder() closes the sheet with a fixed string, and only that
 * string turns the result into true.
 */
#include "screens/recent/recent_entry_details.h"

#include "screens/common/close_route.h"
#include "screens/common/screen_format.h"
#include "screens/devices/device_type_icon.h"
#include "screens/recent/recent_entry_text.h"

namespace wendaro {

namespace {
const QString kOpenFolderAnswer = QStringLiteral("openFolder");
} // namespace

RecentEntryDetailsState::RecentEntryDetailsState(const RecentFileEntry& entry, QString peerName)
    : m_entry(entry)
    , m_peerName(std::move(peerName))
{
}

QString RecentEntryDetailsState::folderPath() const
{
    return recentEntryFolderPath(m_entry);
}

int RecentEntryDetailsState::peerIcon() const
{
    return deviceTypeIcon(m_entry.peerDeviceType);
}

QString RecentEntryDetailsState::timeText() const
{
    return formatDateTime(m_entry.timestamp);
}

int RecentEntryDetailsState::actionIcon() const
{
    return recentActionIcon(m_entry.action);
}

QString RecentEntryDetailsState::actionLine() const
{
    // The label comes first, so a count of 3 with a known size reads as label, "×3" and size with
    // bullets between; a count of 1 or a missing size leaves no empty part.
    QStringList parts { recentActionLabel(m_entry.action) };
    if (m_entry.count > 1)
        parts.append(QStringLiteral("\u00D7") + QString::number(m_entry.count));
    if (m_entry.sizeBytes)
        parts.append(formatBytes(*m_entry.sizeBytes));
    return parts.join(QStringLiteral(" \u2022 "));
}

void RecentEntryDetailsState::openFolder()
{
    closeRoute(this, kOpenFolderAnswer);
}

QCoro::Task<bool> showRecentEntryDetailsSheet(
    AppNavigator& navigator, RecentFileEntry entry, QString peerName)
{
    auto* state = new RecentEntryDetailsState(entry, std::move(peerName));
    auto opened = navigator.open(AppRoute::Kind::sheet, QStringLiteral("RecentEntryDetails"), state);
    const std::optional<QVariant> answer = co_await opened;
    // A sheet closed without an answer gives false before the value is read.
    co_return answer && answer->toString() == kOpenFolderAnswer;
}

} // namespace wendaro
