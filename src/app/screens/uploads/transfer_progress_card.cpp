/*
 * Turns the totals of a running transfer batch into a progress fraction and translated texts, and
 * decides when the card shows them. update() computes the next texts; ordinary progress goes
 * through the pacer, whose callback publishes them, while a final summary or another transfer is
 * shown at once. The time is passed in by the caller, in the same milliseconds as startedAtMs.
 */
#include "screens/uploads/transfer_progress_card.h"

#include "screens/common/screen_format.h"
#include "screens/devices/device_type_icon.h"
#include "translations/locale_settings.h"

#include <algorithm>
#include <cmath>

namespace wendaro {
namespace {

// Rates settle only after a few seconds; earlier estimates jump around.
constexpr qint64 kRemainingAfterMs = 3000;

// Estimates the time left from the average rate since the start; an empty text means no estimate
// can be given yet.
QString remainingText(const TransferSummary& summary, qint64 nowMs)
{
    if (summary.fileCount <= 0 || !summary.startedAtMs)
        return {};
    // A clock that moved backwards counts as no time elapsed.
    const qint64 elapsed = std::max<qint64>(0, nowMs - *summary.startedAtMs);
    if (elapsed < kRemainingAfterMs)
        return {};
    // Bytes per second: 6,000,000 bytes in 4000 ms give 1,500,000. With 10,000,000 in total and
    // 7,000,000 done, 3,000,000 remain, which makes 2 seconds.
    const double rate = double(summary.transferredBytes) * 1000.0 / double(elapsed);
    // Nothing transferred yet gives a rate of 0, which must not reach the division below.
    if (!(rate > 0))
        return {};
    const double remaining = double(std::max<qint64>(0, summary.totalBytes - summary.doneBytes));
    const qint64 seconds = std::max<qint64>(1, std::llround(remaining / rate));
    const std::shared_ptr<const Translations> tree = currentTranslations();
    const TransfersTranslations& texts = tree->transfers();
    if (seconds < 60)
        return texts.secondsRemaining(seconds);
    if (seconds > 3599)
        return texts.hoursRemaining(std::max<qint64>(1, std::llround(double(seconds) / 3600.0)));
    // Covers 60 to 3599 seconds, rounded to the nearest minute: 90 seconds read as 2 minutes, 3599
    // as 60.
    return texts.minutesRemaining(std::max<qint64>(1, std::llround(double(seconds) / 60.0)));
}

} // namespace

TransferProgressTexts transferProgressTexts(const TransferSummary& summary, qint64 nowMs)
{
    TransferProgressTexts texts;
    // Bytes drive the bar when a total is known. A batch of empty files has none, so finished
    // files count instead: 2 of 4 give 0.5.
    if (summary.totalBytes != 0)
        texts.progress = double(summary.transferredBytes) / double(summary.totalBytes);
    else if (summary.fileCount != 0)
        texts.progress = double(summary.finishedCount) / double(summary.fileCount);
    texts.progress = std::clamp(texts.progress, 0.0, 1.0);

    const std::shared_ptr<const Translations> tree = currentTranslations();
    const TransfersTranslations& transfers = tree->transfers();
    if (summary.fileCount == 1) {
        texts.fileLine = summary.currentName;
    } else if (summary.fileCount > 1) {
        const int n = summary.fileCount;
        // Running files count as reached: 1 finished and 1 active of 5 give 2. The cap keeps the
        // number from passing the total.
        const int k = std::min(summary.finishedCount + summary.activeCount, n);
        texts.fileLine = summary.direction == TransferDirection::upload ? transfers.uploadingFiles(k, n)
                                                                        : transfers.receivingFiles(k, n);
    }
    if (summary.fileCount > 0) {
        texts.percent = transfers.percent(qint64(std::lround(texts.progress * 100)));
        texts.byteLine
            = transfers.progressOf(formatBytes(summary.transferredBytes), formatBytes(summary.totalBytes));
    }
    texts.remaining = remainingText(summary, nowMs);
    return texts;
}

TransferProgressCardState::TransferProgressCardState(QObject* parent)
    : QObject(parent)
    , m_pacer([this] { showTexts(); })
{
}

void TransferProgressCardState::showTexts()
{
    // Equal texts emit nothing, so bindings are not evaluated again for a change nobody could see.
    if (m_nextTexts == m_texts)
        return;
    m_texts = m_nextTexts;
    Q_EMIT changed();
}

bool TransferProgressCardState::isFinal(const TransferSummary& summary, const TransferProgressTexts& texts)
{
    // Progress alone is not enough: a batch that stops early never reaches 1.0, but its active
    // count falls to 0.
    return summary.activeCount == 0 || summary.finishedCount >= summary.fileCount || texts.progress >= 1.0;
}

void TransferProgressCardState::update(
    const QString& title, DeviceType deviceType, const TransferSummary& summary, qint64 nowMs)
{
    m_summary = summary;
    m_nextTexts = transferProgressTexts(summary, nowMs);
    const bool upload = summary.direction == TransferDirection::upload;
    // The card has no transfer id, so a different title, device type or direction marks another
    // transfer. The first update counts as one too.
    const bool otherTransfer
        = !m_shownOnce || title != m_title || deviceType != m_deviceType || upload != m_upload;
    if (!otherTransfer && !isFinal(summary, m_nextTexts)) {
        if (m_nextTexts != m_texts)
            m_pacer.offer();
        return;
    }
    // The end of this transfer, or another one on the card: nothing of it waits.
    if (!otherTransfer) {
        m_pacer.showNow();
        return;
    }
    m_shownOnce = true;
    m_title = title;
    m_deviceType = deviceType;
    m_upload = upload;
    // Set before showNow(), so that showTexts() finds both texts equal and the signal below is the
    // one that announces title, icon and texts together.
    m_texts = m_nextTexts;
    m_pacer.showNow();
    Q_EMIT changed();
}

int TransferProgressCardState::deviceIcon() const
{
    return deviceTypeIcon(m_deviceType);
}

void TransferProgressCardState::cancel()
{
    Q_EMIT cancelRequested();
}

} // namespace wendaro
