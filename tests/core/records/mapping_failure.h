#pragma once

#include "core/records/mapping_error.h"

#include <QString>

namespace wendaro::testing {

// The whole text of the MappingError that call raises, or "no failure".
template <class Call> QString mappingFailure(Call&& call)
{
    try {
        call();
    } catch (const MappingError& error) {
        return error.message();
    }
    return QStringLiteral("no failure");
}

} // namespace wendaro::testing
