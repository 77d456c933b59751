#include "hosting/files/held_folder_hidden_names.h"

#include "core/async/file_work.h"
#include "hosting/files/file_host_error.h"

#include <climits>
#include <exception>
#include <QCoro/QCoroFuture>
#include <QFile>

namespace wendaro {

namespace {

// A path the system takes in one call.
bool fitsOneCall(const QString& path)
{
    return QFile::encodeName(path).size() < PATH_MAX;
}

} // namespace

QCoro::Task<QSet<QString>> hiddenNamesOfHeldFolder(FileHostService service, HostFolder folder)
{
    // Deeper down, the platform is asked through the folder's own descriptor, which names this
    // very folder for as long as it is held, whatever its path has become.
    const bool byPath = fitsOneCall(folder.path());
    const QString asked = byPath ? folder.path() : QStringLiteral("/proc/self/fd/%1").arg(folder.fd());
    QSet<QString> names;
    std::exception_ptr failure;
    try {
        QCoro::Task<QSet<QString>> asking = service.hiddenFileNames(asked);
        names = co_await asking;
    } catch (...) {
        failure = std::current_exception();
    }
    if (byPath) {
        QFuture<bool> checking = runFileWork([folder] { return folder.isStillAtItsPath(); });
        const bool inPlace = co_await checking;
        if (!inPlace) {
            throw FileHostError(FileErrorCode::entryUnavailable);
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return names;
}

} // namespace wendaro
