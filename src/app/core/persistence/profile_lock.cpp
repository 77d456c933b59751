#include "core/persistence/profile_lock.h"

#include "core/persistence/preferences_file.h"
#include "core/persistence/preferences_store.h"

#include <QLockFile>

namespace wendaro {

QString ProfileLock::lockFilePath(const QString& preferencesPath)
{
    return preferencesPath + QStringLiteral(".lock");
}

std::unique_ptr<ProfileLock> ProfileLock::tryTake(const QString& preferencesPath)
{
    ensurePreferencesFolder(preferencesPath);
    auto file = std::make_unique<QLockFile>(lockFilePath(preferencesPath));
    // Only a dead holder makes a lock stale: an instance may run for months.
    file->setStaleLockTime(0);
    if (file->tryLock(0)) {
        return std::unique_ptr<ProfileLock>(new ProfileLock(std::move(file)));
    }
    if (file->error() == QLockFile::LockFailedError) {
        return nullptr;
    }
    throw PreferencesStoreError(
        (QStringLiteral("Could not lock the profile ") + lockFilePath(preferencesPath)).toStdString());
}

ProfileLock::ProfileLock(std::unique_ptr<QLockFile> file)
    : m_file(std::move(file))
{
}

ProfileLock::~ProfileLock() = default;

} // namespace wendaro
