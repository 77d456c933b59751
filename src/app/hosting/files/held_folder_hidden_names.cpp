#include "hosting/files/held_folder_hidden_names.h"

#include "core/async/file_work.h"
#include "hosting/files/file_host_error.h"

#include <exception>
#include <QCoro/QCoroFuture>

namespace wendaro {

QCoro::Task<QSet<QString>> hiddenNamesOfHeldFolder(FileHostService service, HostFolder folder)
{
    QSet<QString> names;
    std::exception_ptr failure;
    try {
        names = co_await service.hiddenFileNames(folder.path());
    } catch (...) {
        failure = std::current_exception();
    }
    QFuture<bool> checking = runFileWork([folder] { return folder.isStillAtItsPath(); });
    const bool inPlace = co_await checking;
    if (!inPlace) {
        throw FileHostError(FileErrorCode::entryUnavailable);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return names;
}

} // namespace wendaro
