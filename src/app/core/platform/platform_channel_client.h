#pragma once

#include "core/platform/resolved_bookmark.h"

#include <chrono>
#include <optional>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWindow>
#include <stdexcept>

namespace wendaro {

// The application's side of the channel "wendaro/macos": one operation per method, each
// building the arguments, converting the answer and turning failures into what its callers
// expect. Platform errors are told apart from other failures by their kind only, never by
// their code. The operations keep no state.

// An answer of another type than the method's contract gives.
class PlatformAnswerTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How long open and reveal wait for the shell before they answer false.
inline constexpr std::chrono::milliseconds kOpenAnswerLimit { 5000 };

// The bookmark as Base64 text, or nothing when the shell answers none.
QCoro::Task<std::optional<QString>> createBookmark(QString path);
// Nothing when the answer is empty or lacks "path" or "bookmarkData"; absent flags read false.
QCoro::Task<std::optional<ResolvedBookmark>> resolveBookmark(QString bookmarkData);
QCoro::Task<void> stopBookmarkAccess(QString path);

QCoro::Task<bool> isHiddenFile(QString path);
QCoro::Task<QSet<QString>> hiddenFileNames(QString folderPath);

// Completes only when the shell answers true; any other answer and any platform error
// throw TrashUnavailableError.
QCoro::Task<void> moveEntryToTrash(QString path);

// True only when the shell answers true within the limit; a platform error or the limit
// passing gives false (the call is not cancelled); other failures pass to the caller.
QCoro::Task<bool> openLocalFile(QString path, std::chrono::milliseconds limit = kOpenAnswerLimit);
QCoro::Task<bool> revealInFinder(QString path, std::chrono::milliseconds limit = kOpenAnswerLimit);

// False without asking the shell while the window is hidden or minimised; when the call
// fails in any way, the window's focus state.
QCoro::Task<bool> isWindowOnTop(QPointer<QWindow> window);

// Whether the program is set to start at login (none reads as false), and switching it.
QCoro::Task<bool> launchAtLoginIsEnabled();
QCoro::Task<void> launchAtLoginEnable(bool enable);

} // namespace wendaro
