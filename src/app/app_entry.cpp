#include "app_entry.h"

#include <QCoreApplication>

namespace wendaro {

int runApplication(int argc, char** argv)
{
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    return QCoreApplication::exec();
}

}  // namespace wendaro
