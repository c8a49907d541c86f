// Hazard slots: what a guard holds is seen by a writer until the guard ends, nested guards on one
// source share their object, a thread holds at most Depth sources at once, and what another
// thread holds is seen from here.
#include "framework/logging/HazardSlots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <semaphore>
#include <thread>
#include <vector>

namespace {

using tessary::HazardGuard;
using tessary::HazardSlots;

bool Held(const void* object) {
    std::vector<const void*> held;
    HazardSlots::CollectHeld(held);
    return std::find(held.begin(), held.end(), object) != held.end();
}

TEST(HazardSlotsTest, AGuardHoldsTheObjectItReadUntilItEnds) {
    const int first = 1;
    const int second = 2;
    std::atomic<const int*> source{&first};
    {
        const HazardGuard<int> guard(source);
        ASSERT_EQ(guard.Get(), &first);
        source.store(&second, std::memory_order_seq_cst);  // a writer replaces it
        EXPECT_TRUE(Held(&first));
        EXPECT_FALSE(Held(&second));
        {
            // Nested on the same source: the object the outer guard holds, not the newer one.
            const HazardGuard<int> inner(source);
            EXPECT_EQ(inner.Get(), &first);
        }
        EXPECT_TRUE(Held(&first)) << "the inner guard's end released the outer one's object";
    }
    EXPECT_FALSE(Held(&first));
    const HazardGuard<int> later(source);
    EXPECT_EQ(later.Get(), &second);
}

TEST(HazardSlotsTest, AThreadHoldsUpToDepthSourcesAtOnce) {
    std::vector<int> objects(HazardSlots::Depth + 1);
    std::vector<std::atomic<const int*>> sources(objects.size());
    for (std::size_t i = 0; i < objects.size(); ++i) sources[i].store(&objects[i]);
    std::vector<std::unique_ptr<HazardGuard<int>>> guards;
    for (int i = 0; i < HazardSlots::Depth; ++i) {
        guards.push_back(std::make_unique<HazardGuard<int>>(sources[static_cast<std::size_t>(i)]));
        EXPECT_EQ(guards.back()->Get(), &objects[static_cast<std::size_t>(i)]);
    }
    {
        const HazardGuard<int> oneTooMany(sources.back());
        EXPECT_EQ(oneTooMany.Get(), nullptr);
        EXPECT_FALSE(Held(&objects.back()));
    }
    while (!guards.empty()) guards.pop_back();  // in reverse order of making
    const HazardGuard<int> again(sources.back());
    EXPECT_EQ(again.Get(), &objects.back());
}

TEST(HazardSlotsTest, WhatAnotherThreadHoldsIsSeenUntilItsGuardEnds) {
    const int object = 7;
    std::atomic<const int*> source{&object};
    std::binary_semaphore taken{0};
    std::binary_semaphore release{0};
    std::thread reader([&] {
        const HazardGuard<int> guard(source);
        taken.release();
        release.acquire();
    });
    taken.acquire();
    EXPECT_TRUE(Held(&object));
    release.release();
    reader.join();
    EXPECT_FALSE(Held(&object));
    // Threads that come and go reuse records rather than leaving theirs held.
    for (int i = 0; i < 8; ++i) std::thread([&] { const HazardGuard<int> g(source); }).join();
    EXPECT_FALSE(Held(&object));
}

}  // namespace
