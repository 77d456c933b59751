/*
 * Runs a FileHostService on real temporary folders while a recorded fake answers for the native
 * shell. HostFilesTest makes the share, outside and trash folders side by side, and service()
 * builds callbacks that hold the FakeHost and the list of extra roots by shared pointer. A test
 * sets up files through the path helpers, steers the shell through host(), runs the code under
 * test and then reads back the disk and the counters. Changes to the fake or the extra roots
 * therefore still reach a service built earlier.
 */
#pragma once

#include "core/platform/trash_unavailable_error.h"
#include "core/records/files_api/file_entry_dto.h"
#include "hosting/files/file_host_error.h"
#include "hosting/files/file_host_service.h"
#include "hosting/files/file_system_error.h"
#include "support/await_task.h"
#include "support/test_env.h"

#include <gtest/gtest.h>
#include <memory>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace wendaro {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FileEntryDto.
inline void PrintTo(const FileEntryDto& entry, std::ostream* out)
{
    *out << toText(entry).toStdString();
}

} // namespace wendaro

namespace wendaro::testing {

// Taking the value by copy keeps it in the coroutine frame, independent of the caller's variables.
template <class T> QCoro::Task<T> readyTask(T value)
{
    co_return value;
}

inline QCoro::Task<void> readyTask()
{
    co_return;
}

// The code of the FileHostError the task fails with, or "no error".
template <class T> QString failureCode(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (const FileHostError& error) {
        return error.code();
    }
    return QStringLiteral("no error");
}

inline QString failureCode(QCoro::Task<void> task)
{
    // The wrapped task is no longer a void task, so this call picks the template above and not
    // this overload again.
    return failureCode(voidAsBool(std::move(task)));
}

// What the fake native shell and the root access recorded.
struct FakeHost {
    QSet<QString> hiddenPaths; // full paths reported hidden besides dot names
    QHash<QString, QSet<QString>> hiddenNames; // folder path -> names listed as hidden
    bool trashAvailable = true;
    // Original full paths, in the order they were trashed.
    QStringList trashed;
    QString trashFolder;
    // Goes up on each open and down on each close, so 0 after a run means that nothing was left
    // open.
    int openAccesses = 0;
    // Only grows, so it still tells how often a root was opened after all accesses are closed.
    int accessesOpened = 0;
};

// A shared root "r1" in a fresh folder, reached straight through its local path, with a fake
// shell for hidden entries and the trash.
class HostFilesTest : public ::testing::Test {
protected:
    HostFilesTest()
        : m_dir(testRoot() + QStringLiteral("/host-files-XXXXXX"))
        , m_host(std::make_shared<FakeHost>())
    {
        QDir(m_dir.path()).mkpath(QStringLiteral("share"));
        QDir(m_dir.path()).mkpath(QStringLiteral("outside"));
        QDir(m_dir.path()).mkpath(QStringLiteral("trash"));
        m_host->trashFolder = m_dir.path() + QStringLiteral("/trash");
    }

    QString rootPath() const { return m_dir.path() + QStringLiteral("/share"); }
    QString outsidePath() const { return m_dir.path() + QStringLiteral("/outside"); }
    QString pathOf(const QString& relative) const
    {
        // The empty path is the root itself, without a trailing slash: "" gives ".../share" and
        // "a/b" gives ".../share/a/b".
        return relative.isEmpty() ? rootPath() : rootPath() + QLatin1Char('/') + relative;
    }
    FakeHost& host() { return *m_host; }

    // Shares one more folder, "name" beside "share", as the root `id`; answers its path.
    QString addRoot(const QString& id, const QString& name)
    {
        QDir(m_dir.path()).mkpath(name);
        const QString path = m_dir.path() + QLatin1Char('/') + name;
        m_otherRoots->append(SharedRoot { id, name, path, {}, std::nullopt });
        return path;
    }

    FileHostService service(bool showHiddenFiles = false) const
    {
        FileHostService result;
        const SharedRoot root { QStringLiteral("r1"), QStringLiteral("share"), rootPath(), {}, std::nullopt };
        // Evaluated on each call: "r1" comes first, then the roots from addRoot in the order they
        // were added.
        result.roots = [root, others = m_otherRoots] { return QList<SharedRoot> { root } + *others; };
        result.showHiddenFiles = showHiddenFiles;
        result.storeRoot = [](SharedRoot) { return readyTask(); };
        const std::shared_ptr<FakeHost> host = m_host;
        result.openRootAccess = [host](SharedRoot root) {
            // Checked at every opening, so a root whose folder is gone fails before either counter
            // changes.
            const QFileInfo info(root.localPath);
            if (!info.isDir()) {
                throw FileHostError(QStringLiteral("root-unavailable"));
            }
            ++host->openAccesses;
            ++host->accessesOpened;
            // The canonical path has links resolved, so its text can differ from rootPath() when
            // the temporary folder lies behind a link.
            return readyTask(RootAccess { info.canonicalFilePath(), [host] {
                                             --host->openAccesses;
                                             return readyTask();
                                         } });
        };
        result.isHiddenFile = [host](QString path) {
            return readyTask(
                QFileInfo(path).fileName().startsWith(QLatin1Char('.')) || host->hiddenPaths.contains(path));
        };
        // Answers only the names listed for exactly this folder path; dot names are not added
        // here, unlike in isHiddenFile.
        result.hiddenFileNames
            = [host](QString folder) { return readyTask(host->hiddenNames.value(folder)); };
        result.moveEntryToTrash = [host](QString path) {
            // Thrown before anything is recorded or moved, so a refused entry stays in place and
            // out of `trashed`.
            if (!host->trashAvailable) {
                throw TrashUnavailableError();
            }
            host->trashed.append(path);
            QFile::rename(path, host->trashFolder + QLatin1Char('/') + QFileInfo(path).fileName());
            return readyTask();
        };
        return result;
    }

    void makeFolder(const QString& relative) const { QDir().mkpath(pathOf(relative)); }

    void writeFile(const QString& relative, const QByteArray& content = QByteArrayLiteral("data")) const
    {
        QDir().mkpath(QFileInfo(pathOf(relative)).path());
        QFile file(pathOf(relative));
        // A failed assertion leaves only this helper, not the calling test, and needs a function
        // that returns void.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    QByteArray readFile(const QString& relative) const
    {
        QFile file(pathOf(relative));
        // The marker tells a file that cannot be opened from an empty one.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArrayLiteral("<missing>");
    }

    bool exists(const QString& relative) const
    {
        // QFileInfo::exists follows links and is false for a dangling one, so the link itself is
        // checked as well.
        return QFileInfo::exists(pathOf(relative)) || QFileInfo(pathOf(relative)).isSymLink();
    }

    void makeLink(const QString& target, const QString& relative) const
    {
        ASSERT_TRUE(QFile::link(target, pathOf(relative)));
    }

    // Every name in a folder, hidden ones included, sorted.
    QStringList namesIn(const QString& relative) const
    {
        QStringList names
            = QDir(pathOf(relative))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        names.sort();
        return names;
    }

private:
    QTemporaryDir m_dir;
    std::shared_ptr<FakeHost> m_host;
    std::shared_ptr<QList<SharedRoot>> m_otherRoots = std::make_shared<QList<SharedRoot>>();
};

} // namespace wendaro::testing
