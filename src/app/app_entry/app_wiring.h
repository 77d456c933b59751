#pragma once

#include "screens/app/app_session.h"

namespace wendaro {

// Connects the areas of a session whose container and screen services exist, before its
// view loads and its server starts.
void wireApplication(AppSession& session);

} // namespace wendaro
