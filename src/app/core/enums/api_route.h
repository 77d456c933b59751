#pragma once

#include "core/records/enum_names.h"

namespace wendaro {

// The routes of the HTTPS API. A request for a route goes to its path on the peer's address
// and port; the server registers the route under the same path.
WENDARO_ENUM(ApiRoute, info, hello, pair, show, fileRoots, fileList, fileTree, fileContent, fileFolderCreate,
    fileEntryRename, fileEntryDelete, fileUploadPrepare, fileUploadContent, fileUploadCancel)

// "/zelcor/remote/info", "/zelcor/remote/wendaro/list", ...
QString apiRoutePath(ApiRoute route);

} // namespace wendaro
