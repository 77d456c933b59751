#pragma once

#include "core/records/enum_names.h"

namespace wendaro {

// How an entry was deleted; travels as the plain text mode of a delete answer.
WENDARO_ENUM(DeleteMode, trash, permanent)

} // namespace wendaro
