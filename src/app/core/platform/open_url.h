#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace wendaro {

// Opens a web address with the platform's default handler (the browser for web
// addresses); answers whether it could be handed over.
QCoro::Task<bool> openUrl(QString address);

} // namespace wendaro
