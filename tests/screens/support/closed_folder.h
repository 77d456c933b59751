#pragma once

#include "hosting/files/scratch_volume.h"

#include <linux/securebits.h>
#include <QDir>
#include <QFile>
#include <QString>
#include <sys/prctl.h>

namespace wendaro::testing {

// For root, a check of access rights (access(), which the toolkit asks) takes the permitted
// rights for the effective ones; while this lives, the calling thread's checks take the
// effective ones, as a person's would.
class AccessChecksAsEffective {
public:
    AccessChecksAsEffective()
    {
        m_saved = ::prctl(PR_GET_SECUREBITS);
        m_changed = m_saved >= 0 && ::prctl(PR_SET_SECUREBITS, m_saved | SECBIT_NO_SETUID_FIXUP) == 0;
    }
    ~AccessChecksAsEffective()
    {
        if (m_changed)
            ::prctl(PR_SET_SECUREBITS, m_saved);
    }
    AccessChecksAsEffective(const AccessChecksAsEffective&) = delete;
    AccessChecksAsEffective& operator=(const AccessChecksAsEffective&) = delete;

private:
    int m_saved = -1;
    bool m_changed = false;
};

// A folder that cannot be listed, while this lives: no file modes, and root's right to pass
// over them dropped on the calling thread.
struct ClosedFolder {
    explicit ClosedFolder(const QString& path)
        : path(path)
    {
        QDir().mkpath(path);
        QFile::setPermissions(path, {});
    }
    ~ClosedFolder() { QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); }
    ClosedFolder(const ClosedFolder&) = delete;
    ClosedFolder& operator=(const ClosedFolder&) = delete;

    QString path;
    AccessChecksAsEffective checks;
    WithoutPermissionOverride rights;
};

} // namespace wendaro::testing
