/*
 * Checks that a LifetimeGuard turns false once its owner is gone, be it a destroyed QObject or a
 * Lifetime that was ended or destroyed.
 */
#include "core/async/lifetime_guard.h"

#include <gtest/gtest.h>
#include <memory>

namespace wendaro {
namespace {

TEST(LifetimeGuard, SeesItsOwnerGoWhetherAQObjectOrAnEndedLifetime)
{
    auto owner = std::make_unique<QObject>();
    const LifetimeGuard ofObject(owner.get());
    EXPECT_TRUE(ofObject);
    owner.reset();
    EXPECT_FALSE(ofObject);

    auto lifetime = std::make_unique<Lifetime>();
    const LifetimeGuard taken = lifetime->guard();
    EXPECT_TRUE(taken.isAlive());
    lifetime->end();
    EXPECT_FALSE(taken.isAlive());
    // A guard taken only after end() is dead from the start.
    EXPECT_FALSE(lifetime->guard().isAlive());
    // A lifetime that goes without end() is over too.
    auto unended = std::make_unique<Lifetime>();
    const LifetimeGuard later = unended->guard();
    unended.reset();
    EXPECT_FALSE(later);
}

} // namespace
} // namespace wendaro
