#pragma once

#include "core/records/record.h"

#include <QString>

namespace wendaro {

// A resolved security-scoped bookmark: the folder's path, the bookmark to keep (renewed
// when the stored one was stale) and whether access to the folder was started.
struct ResolvedBookmark {
    WENDARO_RECORD(ResolvedBookmark)
    QString path;
    QString bookmarkData;
    bool accessStarted = false;
    bool stale = false;
    static auto fields()
    {
        return std::tuple { field("path", &ResolvedBookmark::path),
            field("bookmarkData", &ResolvedBookmark::bookmarkData),
            optionalField("accessStarted", &ResolvedBookmark::accessStarted),
            optionalField("stale", &ResolvedBookmark::stale) };
    }
};

} // namespace wendaro
