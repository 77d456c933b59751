/*
 * Maps a route to its fixed path through one switch. The general routes sit directly under
 * /zelcor/remote, while those for browsing, changing and uploading files sit one level deeper,
 * under /zelcor/remote/wendaro.
 */
#include "core/enums/api_route.h"

namespace wendaro {

QString apiRoutePath(ApiRoute route)
{
    // There is no default label, so a compiler that warns about unhandled enumerators can point at
    // a route added without a path here.
    switch (route) {
    case ApiRoute::info:
        return QStringLiteral("/zelcor/remote/info");
    case ApiRoute::hello:
        return QStringLiteral("/zelcor/remote/hello");
    case ApiRoute::pair:
        return QStringLiteral("/zelcor/remote/pair");
    case ApiRoute::show:
        return QStringLiteral("/zelcor/remote/show");
    case ApiRoute::fileRoots:
        return QStringLiteral("/zelcor/remote/wendaro/roots");
    case ApiRoute::fileList:
        return QStringLiteral("/zelcor/remote/wendaro/list");
    case ApiRoute::fileTree:
        return QStringLiteral("/zelcor/remote/wendaro/tree");
    case ApiRoute::fileContent:
        return QStringLiteral("/zelcor/remote/wendaro/content");
    case ApiRoute::fileFolderCreate:
        return QStringLiteral("/zelcor/remote/wendaro/folder/create");
    case ApiRoute::fileEntryRename:
        return QStringLiteral("/zelcor/remote/wendaro/entry/rename");
    case ApiRoute::fileEntryDelete:
        return QStringLiteral("/zelcor/remote/wendaro/entry/delete");
    case ApiRoute::fileUploadPrepare:
        return QStringLiteral("/zelcor/remote/wendaro/upload/prepare");
    case ApiRoute::fileUploadContent:
        return QStringLiteral("/zelcor/remote/wendaro/upload/content");
    case ApiRoute::fileUploadCancel:
        return QStringLiteral("/zelcor/remote/wendaro/upload/cancel");
    }
    // Reached only by a value that matches no case, such as an integer cast to ApiRoute; the
    // caller then gets a null string.
    return {};
}

} // namespace wendaro
