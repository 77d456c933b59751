/*
 * Stands in for a share sheet by reporting sharing as unsupported.
 */
#include "core/platform/file_sharing.h"

namespace wendaro {
namespace {

class UnsupportedFileSharing : public FileSharing {
public:
    bool isSupported() const override { return false; }
    QCoro::Task<bool> shareFiles(QStringList, std::optional<QRectF>, QString) override
    {
        throw SharingUnsupportedError();
        // Never reached, but it makes this a coroutine, so the error travels in the task to
        // whoever awaits it.
        co_return false;
    }
};

} // namespace

std::shared_ptr<FileSharing> systemFileSharing()
{
    return std::make_shared<UnsupportedFileSharing>();
}

} // namespace wendaro
