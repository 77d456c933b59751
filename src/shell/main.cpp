#include "app_entry.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("Wendaro"));
    application.setOrganizationName(QStringLiteral("Wendaro"));
    application.setQuitOnLastWindowClosed(false);
    return wendaro::runApplication(argc, argv);
}
