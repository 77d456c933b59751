#pragma once

#include "core/persistence/persistence_service.h"
#include "core/persistence/store_test_support.h"
#include "core/platform/desktop_integration.h"
#include "core/platform/linux_platform_services.h"
#include "core/platform/support/channel_handler_guard.h"
#include "core/settings/settings_notifier.h"
#include "hosting/files/file_host_error.h"
#include "hosting/roots/folder_path_rules.h"
#include "hosting/roots/shared_folder_editing.h"
#include "hosting/roots/shared_roots_access.h"
#include "support/await_task.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace wendaro::testing {

// The desktop behind the Linux shell services: opening and revealing answer as set.
struct FakeDesktop : DesktopIntegration {
    bool opens = true;
    bool reveals = true;
    QList<QUrl> opened;
    QList<QUrl> revealed;

    bool openUrl(const QUrl& url) override
    {
        opened.append(url);
        return opens;
    }
    QCoro::Task<bool> showItemInFileManager(QUrl url) override
    {
        revealed.append(url);
        co_return reveals;
    }
};

// The Linux shell services, with a hook that may answer a method in their place.
class ScriptedShell : public PlatformChannelHandler {
public:
    explicit ScriptedShell(std::shared_ptr<FakeDesktop> desktop)
        : m_real(std::move(desktop))
    {
    }

    std::function<std::optional<ChannelReply>(const QString&, const QVariantMap&)> answer;
    QStringList calls;

    QCoro::Task<ChannelReply> handleMethodCall(QString method, QVariant arguments) override
    {
        calls.append(method);
        if (answer) {
            if (std::optional<ChannelReply> reply = answer(method, arguments.toMap())) {
                co_return *reply;
            }
        }
        co_return co_await m_real.handleMethodCall(method, arguments);
    }

    qint64 openAccesses(const QString& path) const { return m_real.securityScopedAccessCount(path); }

private:
    LinuxPlatformServices m_real;
};

// A preferences store, a provider container over it, the Linux shell on the channel and a
// scratch folder in which the shared folders are made.
class SharedRootsTest : public ::testing::Test {
protected:
    SharedRootsTest()
        : m_scratch(freshFolder())
        , m_persistence(std::make_shared<PersistenceService>(freshStore()))
        , m_container(std::make_unique<ProviderContainer>(
              std::vector<ProviderOverride> { persistenceProvider.overrideWithValue(m_persistence) }))
        , m_desktop(std::make_shared<FakeDesktop>())
        , m_shell(std::make_shared<ScriptedShell>(m_desktop))
        , m_guard(m_shell)
    {
    }

    ProviderContainer& container() { return *m_container; }
    SettingsNotifier& settings() { return m_container->read(settingsProvider); }
    PersistenceService& persistence() { return *m_persistence; }
    ScriptedShell& shell() { return *m_shell; }
    FakeDesktop& desktop() { return *m_desktop; }

    // A path inside the scratch folder, with the folder made unless told otherwise.
    QString folder(const QString& name, bool make = true) const
    {
        const QString path = m_scratch + QLatin1Char('/') + name;
        if (make) {
            QDir().mkpath(path);
        }
        return path;
    }

    static void writeFile(const QString& path, const QByteArray& content = QByteArrayLiteral("data"))
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    // Shares the folder and answers its root.
    SharedRoot share(const QString& path)
    {
        runVoidTask(addSharedFolderPath(settings(), path));
        for (const SharedRoot& root : settings().state().sharedRoots) {
            if (rootHasPath(root, path)) {
                return root;
            }
        }
        ADD_FAILURE() << "not shared: " << path.toStdString();
        return {};
    }

    // A new container over the same preferences file, as after a restart.
    void restart()
    {
        const QString file = m_persistence->store().filePath();
        m_container.reset();
        m_persistence = std::make_shared<PersistenceService>(PreferencesStore::open(file));
        m_container = std::make_unique<ProviderContainer>(
            std::vector<ProviderOverride> { persistenceProvider.overrideWithValue(m_persistence) });
    }

private:
    QString m_scratch;
    std::shared_ptr<PersistenceService> m_persistence;
    std::unique_ptr<ProviderContainer> m_container;
    std::shared_ptr<FakeDesktop> m_desktop;
    std::shared_ptr<ScriptedShell> m_shell;
    ChannelHandlerGuard m_guard;
};

// The code of the FileHostError the task fails with, "no error", or "other: <what>".
template <class T> QString hostErrorCode(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (const FileHostError& error) {
        return error.code();
    } catch (const std::exception& error) {
        return QStringLiteral("other: ") + QString::fromUtf8(error.what());
    }
    return QStringLiteral("no error");
}

inline QString hostErrorCode(QCoro::Task<void> task)
{
    return hostErrorCode(voidAsBool(std::move(task)));
}

} // namespace wendaro::testing
