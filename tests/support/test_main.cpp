#include "support/test_env.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QGuiApplication>

// Every test runs on a real Qt event loop, as the application does.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    wendaro::testing::isolateEnvironment();
    QGuiApplication application(argc, argv);
    const int result = RUN_ALL_TESTS();
    // Objects released by queued calls must go while the loop still works: destroying a
    // QObject from inside the application's own teardown deadlocks on its event lock.
    for (int round = 0; round < 5; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return result;
}
