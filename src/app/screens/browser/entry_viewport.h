#pragma once

#include "core/async/completion_signal.h"

#include <memory>
#include <optional>
#include <QPointer>

class QQuickItem;
class QPropertyAnimation;

namespace wendaro {

// The entry list or grid as a scroll to an entry sees it. Offsets count from the top of the
// first entry, as the list reports its scrolling.
class EntryViewport {
public:
    virtual ~EntryViewport() = default;

    virtual bool isLaidOut() const = 0;
    virtual double offset() const = 0;
    virtual double maxOffset() const = 0;
    virtual double height() const = 0;
    // Where the entry's tile starts, while the view has built it (only those near the
    // shown part are).
    virtual std::optional<double> tileTop(int index) const = 0;
    virtual void jumpTo(double offset) = 0;
    // Completes when the scroll has ended, or was stopped by another.
    virtual CompletionSignal animateTo(double offset, int durationMs) = 0;
};

// The list or grid view of the page; nothing is laid out once the view is gone.
std::unique_ptr<EntryViewport> quickEntryViewport(QQuickItem* view);

} // namespace wendaro
