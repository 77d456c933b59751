#pragma once

#include "core/async/completion_signal.h"
#include "screens/netlog/network_log_page_services.h"

#include <memory>
#include <optional>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>

namespace wendaro {

// The network log and diagnostics page: the in-app network log with its copy and clear, and
// a summary of this installation with its copy and the reset of every stored preference for
// the next start. The system information and the displays are asked for once,
// when the page opens.
class NetworkLogPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened through openNetworkLogPage")
    Q_PROPERTY(int currentTab READ currentTab WRITE setCurrentTab NOTIFY currentTabChanged)
    Q_PROPERTY(QVariantList logLines READ logLines NOTIFY logChanged)
    Q_PROPERTY(bool logEmpty READ logEmpty NOTIFY logChanged)
    Q_PROPERTY(QVariantList infoRows READ infoRows NOTIFY infoChanged)
    Q_PROPERTY(bool resetting READ resetting NOTIFY resettingChanged)
public:
    enum Tab { logTab = 0, infoTab = 1 };
    Q_ENUM(Tab)

    explicit NetworkLogPageState(NetworkLogPageServices services, QObject* parent = nullptr);
    ~NetworkLogPageState() override;

    int currentTab() const { return m_currentTab; }
    void setCurrentTab(int tab);
    // Maps of "prefix" ("[09:05:03] "), "stamp" (the prefix without its space: "[09:05:03]")
    // and "text", oldest first.
    QVariantList logLines() const;
    bool logEmpty() const;
    // Maps of "label" and "value", in the page's order.
    QVariantList infoRows() const;
    bool resetting() const { return m_resetting; }

    // The summary as copied: each row's label, a line feed and its value, the rows
    // separated by an empty line. "Displays" gives the window's media information when the
    // list is empty.
    QString networkInfoText() const;

    Q_INVOKABLE void copyLogText();
    Q_INVOKABLE void clearLog();
    Q_INVOKABLE void copyNetworkInfo();
    Q_INVOKABLE void confirmResetSettings();
    // The back button and the escape key; refused while a reset runs.
    Q_INVOKABLE void close();

    QCoro::Task<void> copyNetworkInfoAction();
    QCoro::Task<void> confirmResetSettingsAction();

Q_SIGNALS:
    void currentTabChanged();
    void logChanged();
    void infoChanged();
    void resettingChanged();

private:
    void launch(QCoro::Task<void> task, const QString& action);
    struct InfoRow {
        QString label;
        QString value;
    };
    QList<InfoRow> rows(bool forCopy) const;
    bool isShown() const;
    void setResetting(bool resetting);
    QCoro::Task<void> watchPending();

    NetworkLogPageServices m_services;
    int m_currentTab = logTab;
    bool m_resetting = false;
    std::shared_ptr<std::optional<QString>> m_systemInfo = std::make_shared<std::optional<QString>>();
    std::shared_ptr<std::optional<QStringList>> m_displays = std::make_shared<std::optional<QStringList>>();
    CompletionSignal m_systemInfoLoaded;
    CompletionSignal m_displaysLoaded;
    bool m_closed = false;
};

} // namespace wendaro
