#pragma once

#include <optional>
#include <QList>
#include <QtGlobal>

namespace wendaro {

// How many contents of a run go out at once: one or two for very large files, at most
// four. queuedSizes are the sizes of the items waiting to be sent, runTotalBytes the sum
// over the whole run.
int uploadWorkerCount(const QList<qint64>& queuedSizes, qint64 runTotalBytes, bool desktop);

// Whether a progress update is shown: at most one per 250 ms per item while bytes are
// still going out; the one that reaches the full size always passes.
bool progressUpdatePasses(std::optional<qint64> lastShownAtUs, qint64 nowUs, qint64 sent, qint64 size);

} // namespace wendaro
