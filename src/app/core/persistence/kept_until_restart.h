#pragma once

#include "core/persistence/preferences_store.h"

#include <exception>

namespace wendaro {

// Whether a write failed only because the preferences were reset for the next start: the
// store's memory holds the value for the rest of the run, and the file never will. The
// stored states take such a change as made (StateChangeQueue's `keptInMemory`).
inline bool keptUntilRestart(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const PreferencesResetError&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace wendaro
