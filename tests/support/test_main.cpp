#include "support/test_env.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

// Every test runs on a real Qt event loop, as the application does.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    wendaro::testing::isolateEnvironment();
    QGuiApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
