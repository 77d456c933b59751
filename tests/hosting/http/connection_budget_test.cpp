#include "hosting/http/connection_budget.h"

#include <gtest/gtest.h>
#include <limits>

using namespace wendaro;

TEST(ConnectionBudget, LeavesRoomForTheRestOfTheProgramUnderTheOpenFileLimit)
{
    const struct {
        std::uint64_t openFileLimit;
        int wanted;
        int cap;
    } cases[] = {
        // A limit set low (prlimit): the program keeps 40 of it.
        { 64, 512, 24 },
        { 100, 512, 60 },
        // A desktop session's usual soft limit: a quarter stays free.
        { 1024, 512, 512 },
        { 1024, 1000, 768 },
        // Raised to a large hard limit, or none: the wanted cap.
        { 524288, 512, 512 },
        { std::numeric_limits<std::uint64_t>::max(), 512, 512 },
        // Too low for any room: a few connections still get in, never more than wanted.
        { 32, 512, 4 },
        { 0, 512, 4 },
        { 64, 3, 3 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.openFileLimit);
        EXPECT_EQ(connectionCapFor(c.openFileLimit, c.wanted), c.cap);
    }
}
