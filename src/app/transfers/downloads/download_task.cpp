/*
 * Decides whether a task still belongs to an entry: one differing field is enough to say no.
 */
#include "transfers/downloads/download_task.h"

namespace wendaro {

bool isSameEntryVersion(const FileEntryDto& a, const FileEntryDto& b)
{
    return a.rootId == b.rootId && a.relativePath == b.relativePath && a.sizeBytes == b.sizeBytes
        && a.modifiedMs == b.modifiedMs;
}

} // namespace wendaro
