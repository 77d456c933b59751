#pragma once

#include "core/identity/security_context_generator.h"
#include "core/identity/stored_security_context.h"

namespace wendaro::testing {

// Three device identities for the peers and clients of one test process, each made once on
// first use: making a key takes a while.
inline const StoredSecurityContext& testIdentity(int which)
{
    static const StoredSecurityContext contexts[]
        = { generateSecurityContext(), generateSecurityContext(), generateSecurityContext() };
    return contexts[which];
}

} // namespace wendaro::testing
