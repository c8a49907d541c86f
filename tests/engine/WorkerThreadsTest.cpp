// Threads for work beside the frame: the band workers share out every task of a job exactly once
// and start their threads only when a job has several tasks; pools are sized by the cores the
// process may use, not the machine's; pictures painted on other threads are found complete.
#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "engine/core/ThreadPriority.h"
#include "engine/render/BandWorkers.h"
#include "engine/render/TextureLibrary.h"

namespace {

struct JobCase {
    int workers;
    int tasks;
};

TEST(BandWorkersTest, EveryTaskRunsOnceOnAWorkerOfThePool) {
    const JobCase cases[] = {{1, 5}, {3, 0}, {3, 1}, {2, 2}, {4, 37}, {8, 200}};
    for (const JobCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.workers << " workers, " << c.tasks << " tasks");
        engine::BandWorkers pool(c.workers);
        ASSERT_EQ(pool.Count(), c.workers);
        // Twice: the second job runs on threads the first one started.
        for (int round = 0; round < 2; ++round) {
            std::vector<std::atomic<int>> runs(static_cast<std::size_t>(c.tasks));
            std::atomic<bool> workerInRange{true};
            pool.Run(c.tasks, [&](int task, int worker) {
                runs[static_cast<std::size_t>(task)].fetch_add(1);
                if (worker < 0 || worker >= c.workers) workerInRange = false;
            });
            for (int t = 0; t < c.tasks; ++t)
                EXPECT_EQ(runs[static_cast<std::size_t>(t)].load(), 1) << "task " << t;
            EXPECT_TRUE(workerInRange.load());
        }
    }
}

TEST(BandWorkersTest, ThreadsStartWithTheFirstJobOfSeveralTasks) {
    engine::BandWorkers pool(4);
    int ran = 0;
    pool.Run(1, [&](int, int worker) {
        EXPECT_EQ(worker, 0) << "a single task stays on the caller";
        ++ran;
    });
    pool.Run(0, [&](int, int) { ++ran; });
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(pool.Started());

    std::atomic<int> many{0};
    pool.Run(16, [&](int, int) { many.fetch_add(1); });
    EXPECT_EQ(many.load(), 16);
    EXPECT_TRUE(pool.Started());

    // A pool of one never starts any.
    engine::BandWorkers alone(1);
    alone.Run(16, [](int, int worker) { EXPECT_EQ(worker, 0); });
    EXPECT_FALSE(alone.Started());
}

TEST(UsableCoresTest, FollowsTheAffinityOfTheProcessAndSizesDefaultPools) {
    cpu_set_t saved;
    CPU_ZERO(&saved);
    ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
    const int all = CPU_COUNT(&saved);
    EXPECT_EQ(engine::UsableCores(), all);
    EXPECT_EQ(engine::BandWorkers(0).Count(), std::clamp(all, 1, 8));

    // Held to one core (as under taskset): one, whatever the machine has.
    int first = 0;
    while (!CPU_ISSET(first, &saved)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const int held = engine::UsableCores();
    const int pool = engine::BandWorkers(0).Count();
    ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
    EXPECT_EQ(held, 1);
    EXPECT_EQ(pool, 1);
}

TEST(TextureLibraryTest, APictureStillBeingMadeIsFoundComplete) {
    engine::TextureLibrary library;
    auto picture = std::make_shared<engine::Texture>();
    picture->width = picture->height = 16;
    std::promise<void> made;
    library.RegisterLater("later", picture, made.get_future().share());
    EXPECT_EQ(library.Count(), 1u);
    EXPECT_EQ(library.Find("other"), nullptr);

    std::thread painter([&] {
        picture->pixels.assign(16 * 16 * 4, 200);
        made.set_value();
    });
    const auto found = library.Find("later");
    ASSERT_EQ(found, picture);
    EXPECT_EQ(found->pixels.size(), 16u * 16u * 4u) << "looked up before it was made";
    painter.join();
    EXPECT_EQ(library.Find("later"), picture);

    // Replaced by a finished picture, then removed.
    auto plain = std::make_shared<engine::Texture>(engine::Texture::Solid(2, 2, 1, 2, 3));
    library.Register("later", plain);
    EXPECT_EQ(library.Find("later"), plain);
    library.RegisterLater("later", nullptr, {});
    EXPECT_EQ(library.Find("later"), nullptr);
    EXPECT_EQ(library.Count(), 0u);
}

}  // namespace
