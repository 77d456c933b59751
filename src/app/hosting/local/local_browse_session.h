#pragma once

#include "core/files/browse_session.h"
#include "core/providers/provider_container.h"

#include <QCoro/QCoroTask>

namespace wendaro {

// A browse session over a new LocalFileSource, opened with the answer of its roots.
QCoro::Task<BrowseSession> openLocalBrowseSession(ProviderContainer& container);

} // namespace wendaro
