#pragma once

#include <memory>
#include <QString>
#include <stdexcept>

namespace wendaro {

// The profile cannot be claimed: a live process holds it (and did not answer the show
// request), or its folder or lock file cannot be made, opened or replaced. The text names the
// lock file and the cause.
class ProfileLockError : public std::runtime_error {
public:
    enum class Reason { held, unusable };

    ProfileLockError(const QString& preferencesPath, const QString& cause, Reason reason = Reason::unusable);
    const QString& preferencesPath() const { return m_preferencesPath; }
    QString lockFile() const;
    Reason reason() const { return m_reason; }

private:
    QString m_preferencesPath;
    Reason m_reason;
};

// The claim of one process on a profile: an exclusive kernel lock (flock) on the lock file
// "<preferences file>.lock" beside the preferences file, held from before the store is first
// written until the process ends, so that two starts at once cannot both fill a new profile
// (each with an identity of its own) and then both run. The kernel lets go of it when its
// holder ends, however it ends, so a lock file left behind holds nothing: it is taken over
// whatever its mode or owner, and one this process cannot even open is replaced, as long as
// the folder can be written and no process holds it. One held by a live process is never
// taken, however old it is.
class ProfileLock {
public:
    // The lock, or null when a live process holds it. Creates the folder of the preferences
    // file when it is missing; throws ProfileLockError when the lock can be neither taken nor
    // found held.
    static std::unique_ptr<ProfileLock> tryTake(const QString& preferencesPath);

    static QString lockFilePath(const QString& preferencesPath);

    // Removes the lock file, then lets go of the lock.
    ~ProfileLock();
    ProfileLock(const ProfileLock&) = delete;
    ProfileLock& operator=(const ProfileLock&) = delete;

private:
    ProfileLock(QString path, int descriptor);

    QString m_path;
    int m_descriptor;
};

} // namespace wendaro
