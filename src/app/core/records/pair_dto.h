#pragma once

#include "core/records/record.h"
#include "core/records/register_dto.h"

namespace wendaro {

// A pair request (sent by the device that wants access) or its answer (from the host).
struct PairDto {
    WENDARO_RECORD(PairDto)

    RegisterDto info; // the sender's description of itself
    // The sender's own id for this pairing: the receiver keeps it as the pairId of its entry
    // for the sender and sends it back on its files requests.
    QString pairId;

    static auto fields()
    {
        return std::tuple { field("info", &PairDto::info), field("pairId", &PairDto::pairId) };
    }
};

} // namespace wendaro
