#pragma once

#include <memory>
#include <QString>

class QLockFile;

namespace wendaro {

// The claim of one process on a profile: the lock file "<preferences file>.lock" beside the
// preferences file, held from before the store is first written until the process ends, so
// that two starts at once cannot both fill a new profile (each with an identity of its own)
// and then both run. A lock left by a process that has died is taken over; one held by a
// live process is never taken, however old it is.
class ProfileLock {
public:
    // The lock, or null when another live process holds it. Creates the folder of the
    // preferences file when it is missing; throws PreferencesStoreError when that fails or
    // the lock file cannot be made for another reason than a holder.
    static std::unique_ptr<ProfileLock> tryTake(const QString& preferencesPath);

    static QString lockFilePath(const QString& preferencesPath);

    ~ProfileLock();
    ProfileLock(const ProfileLock&) = delete;
    ProfileLock& operator=(const ProfileLock&) = delete;

private:
    explicit ProfileLock(std::unique_ptr<QLockFile> file);

    std::unique_ptr<QLockFile> m_file;
};

} // namespace wendaro
