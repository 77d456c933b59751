#include "hosting/files/listing_order.h"

#include <algorithm>
#include <array>

namespace wendaro {

namespace {

char16_t asciiLower(char c)
{
    return char16_t(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : static_cast<unsigned char>(c));
}

qsizetype sizeOf(const ListingSortKey& key)
{
    return key.ascii ? key.asciiName.size() : key.lowered.size();
}

char16_t unitOf(const ListingSortKey& key, qsizetype index)
{
    return key.ascii ? asciiLower(key.asciiName[index].toLatin1()) : key.lowered.at(index).unicode();
}

// Whether a's lower-cased name comes before b's, code unit by code unit, a shorter name first
// where it is the other's beginning: the order of QString's comparison.
bool nameBefore(const ListingSortKey& a, const ListingSortKey& b)
{
    const qsizetype common = std::min(sizeOf(a), sizeOf(b));
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t x = unitOf(a, i);
        const char16_t y = unitOf(b, i);
        if (x != y) {
            return x < y;
        }
    }
    return sizeOf(a) < sizeOf(b);
}

// An entry's place in the order: most comparisons are decided by the first eight code units
// of the lower-cased name, packed into two numbers, zeros past a name's end so that a shorter
// name comes first; names that share those are compared whole.
struct SortPlace {
    std::array<quint64, 2> head {};
    qsizetype index = 0;
    bool folder = false;
};

std::array<quint64, 2> headOf(const ListingSortKey& key)
{
    std::array<quint64, 2> head {};
    const qsizetype count = std::min<qsizetype>(sizeOf(key), 8);
    if (key.ascii) {
        const char* name = key.asciiName.data();
        for (qsizetype i = 0; i < count; ++i) {
            head[size_t(i / 4)] |= quint64(asciiLower(name[i])) << (16 * (3 - i % 4));
        }
        return head;
    }
    for (qsizetype i = 0; i < count; ++i) {
        head[size_t(i / 4)] |= quint64(key.lowered.at(i).unicode()) << (16 * (3 - i % 4));
    }
    return head;
}

} // namespace

std::vector<qsizetype> listingOrder(const std::vector<ListingSortKey>& keys)
{
    std::vector<SortPlace> places;
    places.reserve(keys.size());
    for (size_t index = 0; index < keys.size(); ++index) {
        places.push_back(SortPlace { headOf(keys[index]), qsizetype(index), keys[index].folder });
    }
    // Equal names are ordered by their places, which keeps them in order without a stable sort.
    std::sort(places.begin(), places.end(), [&](const SortPlace& a, const SortPlace& b) {
        if (a.folder != b.folder) {
            return a.folder;
        }
        if (a.head[0] != b.head[0]) {
            return a.head[0] < b.head[0];
        }
        if (a.head[1] != b.head[1]) {
            return a.head[1] < b.head[1];
        }
        const ListingSortKey& x = keys[size_t(a.index)];
        const ListingSortKey& y = keys[size_t(b.index)];
        if (nameBefore(x, y)) {
            return true;
        }
        return !nameBefore(y, x) && a.index < b.index;
    });
    std::vector<qsizetype> order;
    order.reserve(places.size());
    for (const SortPlace& place : places) {
        order.push_back(place.index);
    }
    return order;
}

} // namespace wendaro
