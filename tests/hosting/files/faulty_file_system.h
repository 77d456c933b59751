/*
 * Lets a test break one chosen file-system call and leave the others real. An override first asks
 * fails(), which counts the call under its kind and tells whether it is the one to break. On a hit
 * the stored error goes back and the real operation is not started; otherwise the base class does
 * the work. The counts live in the object, so a scenario that counts from 1 needs a fresh
 * instance.
 */
#pragma once

#include "hosting/files/host_file_system.h"

#include <QHash>
#include <stdexcept>

namespace wendaro::testing {

// The real file system, except that the nth call (counting from 1) of one kind fails with the
// given errno instead of running; kCrash makes it throw as if the process died there.
class FaultyFileSystem : public HostFileSystem {
public:
    enum class Call { makeFolder, rename, link, remove, createExclusive, write, sync };

    static constexpr int kCrash = -1;

    FaultyFileSystem(Call call, int nth, int error)
        : m_call(call)
        , m_nth(nth)
        , m_error(error)
    {
    }

    int callsOf(Call call) const { return m_calls.value(call); }

    int makeFolder(int folderFd, const QByteArray& name) override
    {
        return fails(Call::makeFolder) ? m_error : HostFileSystem::makeFolder(folderFd, name);
    }
    int rename(int fromFd, const QByteArray& from, int toFd, const QByteArray& to, bool noReplace) override
    {
        return fails(Call::rename) ? m_error : HostFileSystem::rename(fromFd, from, toFd, to, noReplace);
    }
    int link(int folderFd, const QByteArray& from, const QByteArray& to) override
    {
        return fails(Call::link) ? m_error : HostFileSystem::link(folderFd, from, to);
    }
    int remove(int folderFd, const QByteArray& name, bool isFolder) override
    {
        return fails(Call::remove) ? m_error : HostFileSystem::remove(folderFd, name, isFolder);
    }
    int createExclusive(int folderFd, const QByteArray& name) override
    {
        // The errno goes back negated here, unlike in the other overrides.
        return fails(Call::createExclusive) ? -m_error : HostFileSystem::createExclusive(folderFd, name);
    }
    int write(int fd, const char* data, qint64 size) override
    {
        return fails(Call::write) ? m_error : HostFileSystem::write(fd, data, size);
    }
    int sync(int fd) override { return fails(Call::sync) ? m_error : HostFileSystem::sync(fd); }

private:
    bool fails(Call call)
    {
        // Counting comes before the comparisons, so callsOf() includes the failing call and kinds
        // that are not set to fail. With rename and nth 2, the first rename runs (1 != 2), the
        // second fails, and the third runs again.
        const bool hit = ++m_calls[call] == m_nth && call == m_call;
        // The throw comes before the real operation, so this call leaves nothing on disk.
        if (hit && m_error == kCrash) {
            throw std::runtime_error("crashed");
        }
        return hit;
    }

    Call m_call;
    int m_nth;
    int m_error;
    QHash<Call, int> m_calls;
};

} // namespace wendaro::testing
