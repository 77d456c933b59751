#pragma once

#include <QObject>

namespace wendaro {

// Tells the desktop session's two requests apart. "Commit data" asks the application to save
// what it would lose and may well be followed by nothing (a checkpoint, or a logout the user
// cancels); only the session's end, which reaches the application as a quit request, ends
// it. That request is taken over (the event loop keeps running) so that the application's
// own quit can tell the peers first.
class SessionEndWatcher : public QObject {
    Q_OBJECT
public:
    explicit SessionEndWatcher(QObject* parent = nullptr);
    ~SessionEndWatcher() override;

Q_SIGNALS:
    void checkpointRequested();
    void sessionEnding();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace wendaro
