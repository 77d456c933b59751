#pragma once

#include "hosting/http/http_response.h"

#include <QString>

namespace wendaro {

// The files API answer of a FileHostError code: its status and message, with the code
// itself, also for a code outside the table (500 "The file operation failed").
HttpResponse fileHostErrorResponse(const QString& code);

} // namespace wendaro
