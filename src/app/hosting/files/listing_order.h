#pragma once

#include <QLatin1StringView>
#include <QString>
#include <vector>

namespace wendaro {

// What places one entry in a listing: folders before files; within each, the lower-cased
// name compared code unit by code unit. A plain ASCII name may be given as its bytes, which
// are lower-cased where they are compared; any other name as its lower-cased text.
struct ListingSortKey {
    bool folder = false;
    bool ascii = false; // the name is `asciiName`, else `lowered`
    QLatin1StringView asciiName;
    QString lowered;
};

// The keys' indexes in the listing's order; keys that compare equal keep their order.
std::vector<qsizetype> listingOrder(const std::vector<ListingSortKey>& keys);

} // namespace wendaro
