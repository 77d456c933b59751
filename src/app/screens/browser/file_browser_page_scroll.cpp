/*
 * Turns what the list or grid reports about its size and scroll position into the state the views
 * bind, and drives scrolling the other way through m_viewport. Setters emit a change only when the
 * value differs, so a view may report the same figure repeatedly. Scroll reports move the bars by
 * comparing each offset with m_lastScrollOffset. The reveal and back-to-top coroutines share
 * m_revealKey as their claim on the list: whoever changes it makes an older reveal stop at its
 * next check, so it has to be set before a run is launched.
 */
#include "core/logging/logger.h"
#include "core/settings/settings_notifier.h"
#include "screens/browser/browser_metrics.h"
#include "screens/browser/file_browser_page_state.h"
#include "screens/common/action_launcher.h"

#include <algorithm>
#include <cmath>
#include <QCoro/QCoroTimer>
#include <QQuickItem>

namespace wendaro {

// The page's layout as the views report it, the bars that hide on scroll, and the reveal of
// an entry.

namespace {

const Logger kLog("FileBrowserPage");

} // namespace

// Layout

bool FileBrowserPageState::gridView() const
{
    return m_container.read(settingsProvider).state().gridView;
}

// Emits nothing itself: gridViewChanged comes from the settings watch set up in the constructor,
// once the stored value changes.
void FileBrowserPageState::setGridView(bool grid)
{
    // A failed write leaves the view as it was (logged); the next press tries again.
    launchAction(this, m_container.read(settingsProvider).setGridView(grid),
        { kLog, QStringLiteral("Storing the view mode"), nullptr });
}

void FileBrowserPageState::setRightToLeft(bool rightToLeft)
{
    if (rightToLeft == m_rightToLeft)
        return;
    m_rightToLeft = rightToLeft;
    Q_EMIT layoutChanged();
}

void FileBrowserPageState::setViewportWidth(double width)
{
    if (width == m_viewportWidth)
        return;
    m_viewportWidth = width;
    Q_EMIT layoutChanged();
}

void FileBrowserPageState::setViewportHeight(double height)
{
    if (height == m_viewportHeight)
        return;
    m_viewportHeight = height;
    Q_EMIT layoutChanged();
}

int FileBrowserPageState::gridColumns() const
{
    return BrowserMetrics::gridColumns(m_viewportWidth);
}

double FileBrowserPageState::tileSide() const
{
    return BrowserMetrics::tileSide(m_viewportWidth);
}

// Bars

void FileBrowserPageState::setBarsVisible(bool visible)
{
    if (visible == m_barsVisible)
        return;
    m_barsVisible = visible;
    Q_EMIT barsChanged();
}

void FileBrowserPageState::showBars()
{
    if (m_selection.active() || m_barsVisible)
        return;
    // While a selection is active, scroll reports update m_listOffset but not this value. Catching
    // up here measures the next scroll from where the list now stands, not from an old position.
    m_lastScrollOffset = m_listOffset;
    setBarsVisible(true);
}

void FileBrowserPageState::reportListScroll(double offset, double minExtent, double maxExtent)
{
    // Recorded before any early return, because showBars and enterFolder need the real offset even
    // when the bars do not react.
    m_listOffset = offset;
    if (m_selection.active() || offset == m_lastScrollOffset)
        return;
    const bool inMiddle = offset > minExtent && offset < maxExtent;
    // A scroll ends on a whole pixel, a fraction back as often as on: no way the person took.
    // Moves this small count once they add up to a pixel.
    if (inMiddle && std::abs(offset - m_lastScrollOffset) < 1)
        return;
    // At or beyond either end the bars show whatever the direction; in between, only an upward
    // move shows them. With the last offset at 100, a report of 100.4 is dropped above and 100 is
    // kept, then 101.2 counts as a move of 1.2 and hides the bars.
    const bool visible = !(inMiddle && offset >= m_lastScrollOffset);
    m_lastScrollOffset = offset;
    setBarsVisible(visible);
}

void FileBrowserPageState::backToTop()
{
    // A reveal still in its attempts finds its key gone and stops, rather than pulling the list
    // away from the top.
    m_revealKey.reset();
    showBars();
    launch(runBackToTop(), QStringLiteral("Scrolling back to the top"));
}

QCoro::Task<void> FileBrowserPageState::runBackToTop()
{
    // The page can be destroyed while the animation is awaited, so members are reached only
    // through this pointer afterwards.
    const QPointer<FileBrowserPageState> self(this);
    if (!m_viewport || !m_viewport->isLaidOut())
        co_return;
    const CompletionSignal scrolled = m_viewport->animateTo(0, 500);
    co_await scrolled;
    // At the top the bars stand shown, whatever the list reported on its way there.
    if (self && !self->m_revealKey)
        self->showBars();
}

void FileBrowserPageState::revealEntry(const QString& key, bool showBars)
{
    m_revealKey = key;
    m_revealShowsBars = showBars;
    launch(runReveal(key), QStringLiteral("Revealing an entry"));
}

void FileBrowserPageState::setEntryView(QQuickItem* view)
{
    setEntryViewport(view ? quickEntryViewport(view) : nullptr);
}

void FileBrowserPageState::setEntryViewport(std::unique_ptr<EntryViewport> viewport)
{
    m_viewport = std::move(viewport);
}

int FileBrowserPageState::revealDurationMs(double distance, double viewportHeight)
{
    if (viewportHeight <= 0)
        return 350;
    // The time grows by 140 ms per view height travelled. In a view 800 high, a distance of 800
    // gives 490 ms, and 3200 gives 910, which is cut to 900.
    return std::clamp(int(std::lround(distance / viewportHeight * 140 + 350)), 350, 900);
}

double FileBrowserPageState::estimatedOffset(int index, const EntryViewport& viewport)
{
    // Tiles far from the shown part are not built: jump near where the entry's row must be.
    const int count = visibleCount();
    const int columns = gridView() ? gridColumns() : 1;
    // Rounds up so a partly filled last row counts: 10 entries in 4 columns make 3 rows. Fewer
    // than two rows return early, which also keeps the division below from dividing by zero.
    const int rows = (count + columns - 1) / columns;
    if (rows < 2)
        return 0;
    // The integer division picks the entry's row, and the rows are spread evenly over the scroll
    // range. Index 5 in 4 columns is row 1; with 3 rows and a maximum offset of 1000 the estimate
    // is 500.
    const double estimate = viewport.maxOffset() * (index / columns) / double(rows - 1);
    return std::clamp(estimate, 0.0, viewport.maxOffset());
}

QCoro::Task<void> FileBrowserPageState::runReveal(QString key)
{
    using namespace std::chrono_literals;
    const QPointer<FileBrowserPageState> self(this);
    auto settle = QCoro::sleepFor(16ms);
    co_await settle;
    // Each pass without a built tile jumps to the estimate and waits about a frame before looking
    // again. After six such passes the reveal gives up and goes on to the cleanup below.
    for (int attempt = 0; attempt < 6; ++attempt) {
        if (!self)
            co_return;
        if (!self->isMounted() || self->m_revealKey != key)
            break;
        // Fetched again on each pass, as is the index, because the view may be swapped and the
        // entries reordered during the wait.
        EntryViewport* viewport = self->m_viewport.get();
        const int index = self->indexOfKey(key);
        if (index < 0 || !viewport || !viewport->isLaidOut())
            break;
        const std::optional<double> top = viewport->tileTop(index);
        if (!top) {
            const double estimate = self->estimatedOffset(index, *viewport);
            if (std::abs(estimate - viewport->offset()) >= 1)
                viewport->jumpTo(estimate);
            auto built = QCoro::sleepFor(16ms);
            co_await built;
            continue;
        }
        // Leaves a quarter of the view above the tile, within the scroll range. In a view 800
        // high, a tile at 1000 gives 800, while one at 100 would give -100 and becomes 0.
        const double target = std::clamp(*top - viewport->height() / 4, 0.0, viewport->maxOffset());
        const CompletionSignal scrolled = viewport->animateTo(
            target, revealDurationMs(std::abs(target - viewport->offset()), viewport->height()));
        co_await scrolled;
        break;
    }
    // Only the run whose key is still current clears it and touches the bars; a run replaced by a
    // reveal of another entry leaves both to the newer one.
    if (self && self->m_revealKey == key) {
        self->m_revealKey.reset();
        if (self->m_revealShowsBars)
            self->showBars();
    }
}

} // namespace wendaro
