// The stable priority queue: smallest priority first, equal priorities in arrival order, the
// item caches of the thread-safe front, growth, errors, and agreement with a reference model
// under random operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "crosspromo/GenericPriorityQueue.h"
#include "crosspromo/SimplePriorityQueue.h"

namespace tessary {
namespace {

// The queue is handed pointers to these nodes and keeps its bookkeeping, such as QueueIndex, in
// the base part. The tests therefore size their node vectors up front and never grow them while
// nodes are queued, as moving a node would leave the queue with a dangling pointer. The id is
// there to recognise a node when it comes out.
struct Node : GenericPriorityQueueNode<float> {
    int id = 0;
};

// Empties the queue as it reads it, so a caller can check the full order once and finds nothing
// left afterwards.
template <class Q>
std::vector<std::string> Drain(Q& queue) {
    std::vector<std::string> out;
    while (queue.Count() > 0) out.push_back(queue.Dequeue());
    return out;
}

TEST(GenericPriorityQueueTest, SmallestFirstAndEqualPrioritiesInArrivalOrder) {
    std::vector<Node> nodes(8);
    GenericPriorityQueue<Node, float> queue(8);
    // Grouped by value, 0.5 belongs to nodes 3 and 6, 1 to nodes 1, 4 and 7, and 2 to nodes 0, 2
    // and 5. Reading the groups in that order gives the expected result below. A plain binary heap
    // without an arrival number would not promise the order inside a group.
    const float priorities[] = {2, 1, 2, 0.5f, 1, 2, 0.5f, 1};
    for (int i = 0; i < 8; ++i) {
        nodes[static_cast<std::size_t>(i)].id = i;
        queue.Enqueue(&nodes[static_cast<std::size_t>(i)], priorities[i]);
        // Checked after each insertion, so a broken heap is reported at the step that broke it.
        ASSERT_TRUE(queue.IsValidQueue());
    }
    EXPECT_EQ(queue.Count(), 8);
    EXPECT_EQ(queue.First()->id, 3);
    std::vector<int> order;
    while (queue.Count() > 0) order.push_back(queue.Dequeue()->id);
    EXPECT_EQ(order, (std::vector<int>{3, 6, 1, 4, 7, 0, 2, 5}));
    EXPECT_EQ(queue.NumNodesEverEnqueued(), 8);
    queue.Clear();
    EXPECT_EQ(queue.NumNodesEverEnqueued(), 8) << "the arrival counter is never reset";
}

TEST(GenericPriorityQueueTest, RemoveUpdateAndResizeKeepTheHeapValid) {
    std::vector<Node> nodes(6);
    GenericPriorityQueue<Node, float> queue(6);
    for (int i = 0; i < 6; ++i) {
        nodes[static_cast<std::size_t>(i)].id = i;
        queue.Enqueue(&nodes[static_cast<std::size_t>(i)], static_cast<float>(i));
    }
    queue.Remove(&nodes[0]);  // the first
    queue.Remove(&nodes[5]);  // the last slot
    EXPECT_FALSE(queue.Contains(&nodes[0]));
    EXPECT_TRUE(queue.Contains(&nodes[3]));
    // Nodes 1 to 4 are left with their ids as priorities. Node 4 goes to -1 and node 1 to 10, so
    // the order becomes 4 (-1), 2 (2), 3 (3), 1 (10).
    queue.UpdatePriority(&nodes[4], -1.0f);  // moves up
    queue.UpdatePriority(&nodes[1], 10.0f);  // moves down
    ASSERT_TRUE(queue.IsValidQueue());
    // Doubling the room must carry the queued nodes over, which the drain below confirms.
    queue.Resize(12);
    EXPECT_EQ(queue.MaxSize(), 12);
    ASSERT_TRUE(queue.IsValidQueue());
    std::vector<int> order;
    while (queue.Count() > 0) order.push_back(queue.Dequeue()->id);
    EXPECT_EQ(order, (std::vector<int>{4, 2, 3, 1}));
    // The node has already been dequeued here; resetting puts its index back to 0.
    queue.ResetNode(&nodes[4]);
    EXPECT_EQ(nodes[4].QueueIndex, 0);
}

TEST(GenericPriorityQueueTest, CustomComparerDecidesTheOrder) {
    std::vector<Node> nodes(3);
    // Swapping the arguments turns the order round, so the largest priority, 2, comes out first.
    GenericPriorityQueue<Node, float> queue(
        3, [](const float& a, const float& b) { return DefaultPriorityCompare(b, a); });
    for (int i = 0; i < 3; ++i) {
        nodes[static_cast<std::size_t>(i)].id = i;
        queue.Enqueue(&nodes[static_cast<std::size_t>(i)], static_cast<float>(i));
    }
    EXPECT_EQ(queue.Dequeue()->id, 2);
}

TEST(SimplePriorityQueueTest, DuplicatesGrowthAndLookups) {
    SimplePriorityQueue<std::string> queue;
    EXPECT_EQ(queue.Capacity(), 10);
    // Ten equal items fill the starting capacity exactly without growth. The eleventh finds no
    // room and makes it 2 x 10 + 1 = 21.
    for (int i = 0; i < 10; ++i) queue.Enqueue("item" + std::to_string(i), 5.0f);
    EXPECT_EQ(queue.Capacity(), 10);
    queue.Enqueue("eleventh", 5.0f);
    EXPECT_EQ(queue.Capacity(), 21) << "grows to 2 x capacity + 1";

    SimplePriorityQueue<std::string> twice;
    // Plain Enqueue accepts a second copy of an item, while EnqueueWithoutDuplicates refuses one
    // that is present and reports false. The queue then holds a at 3, a at 1 and b at 2.
    twice.Enqueue("a", 3.0f);
    twice.Enqueue("a", 1.0f);
    EXPECT_FALSE(twice.EnqueueWithoutDuplicates("a", 0.0f));
    EXPECT_TRUE(twice.EnqueueWithoutDuplicates("b", 2.0f));
    EXPECT_EQ(twice.Dequeue(), "a");  // the copy with priority 1
    EXPECT_TRUE(twice.Contains("a"));
    EXPECT_EQ(twice.GetPriority("a"), 3.0f) << "the remaining copy";
    // One copy of a is left at this point, so a single Remove is enough to make the lookup fail.
    twice.Remove("a");
    EXPECT_FALSE(twice.Contains("a"));
    EXPECT_EQ(Drain(twice), std::vector<std::string>{"b"});
    twice.Enqueue("c", 1.0f);
    // Clear has to empty the lookup side as well as the heap, or Contains would still find c.
    twice.Clear();
    EXPECT_EQ(twice.Count(), 0);
    EXPECT_FALSE(twice.Contains("c"));
}

// The item cache is built by the first lookup; copies of an item still come in arrival order.
TEST(SimplePriorityQueueTest, FirstLookupAfterPlainTrafficFindsCopiesInArrivalOrder) {
    SimplePriorityQueue<std::string> queue;
    queue.Enqueue("a", 3.0f);
    queue.Enqueue("b", 0.5f);
    queue.Enqueue("a", 1.0f);
    queue.Enqueue("a", 2.0f);
    // The two dequeues come before any lookup, so the cache is later built from a heap that has
    // already been reordered. The copies left are a at 3, which arrived first, and a at 2, which
    // arrived last. Heap order would name the 2, but lookups go by arrival and name the 3.
    EXPECT_EQ(queue.Dequeue(), "b");
    EXPECT_EQ(queue.Dequeue(), "a");  // the copy with priority 1
    EXPECT_EQ(queue.GetPriority("a"), 3.0f) << "the earliest copy left";
    queue.Remove("a");
    EXPECT_EQ(queue.GetPriority("a"), 2.0f);
    // This copy is the first to be dequeued but the last to arrive, so the lookup still answers 2.
    queue.Enqueue("a", 0.0f);  // kept in the cache from now on
    EXPECT_EQ(queue.GetPriority("a"), 2.0f);
    EXPECT_EQ(Drain(queue), (std::vector<std::string>{"a", "a"}));
    EXPECT_FALSE(queue.Contains("a"));
}

TEST(SimplePriorityQueueTest, LoweringAPriorityPassesLargerOnesButNotEarlierEqualOnes) {
    SimplePriorityQueue<std::string> queue;
    queue.Enqueue("early", 1.0f);
    queue.Enqueue("big", 4.0f);
    queue.Enqueue("late", 5.0f);
    // The changed item keeps its arrival number. At priority 1 it overtakes big at 4, but stays
    // behind early, which also has 1 and came before it.
    queue.UpdatePriority("late", 1.0f);
    EXPECT_EQ(Drain(queue), (std::vector<std::string>{"early", "late", "big"}));
}

TEST(SimplePriorityQueueTest, EmptyAndMissingItemsRaiseOrReportFalse) {
    SimplePriorityQueue<std::string> queue;
    // Each row pairs the exact error text with the call that must raise it. For a missing item the
    // text ends with the item itself.
    const std::tuple<std::string, std::function<void()>> raising[] = {
        {"Cannot call Dequeue() on an empty queue", [&] { (void)queue.Dequeue(); }},
        {"Cannot call .First on an empty queue", [&] { (void)queue.First(); }},
        {"Cannot call Remove() on a node which is not enqueued: x", [&] { queue.Remove("x"); }},
        {"Cannot call UpdatePriority() on a node which is not enqueued: x",
         [&] { queue.UpdatePriority("x", 1.0f); }},
        {"Cannot call GetPriority() on a node which is not enqueued: x",
         [&] { (void)queue.GetPriority("x"); }},
    };
    // Returning without an error is recorded as a failure and the loop goes on to the next row. An
    // exception of another type is not caught here and ends the test.
    for (const auto& [message, call] : raising) {
        try {
            call();
            ADD_FAILURE() << "no error for " << message;
        } catch (const InvalidOperationError& error) {
            EXPECT_EQ(error.what(), message);
        }
    }
    // The outputs start with values that are not defaults, which proves that a failed Try call
    // overwrites them: the string becomes empty and the priority becomes 0.
    std::string item = "unchanged";
    float priority = 7.0f;
    EXPECT_FALSE(queue.TryDequeue(item));
    EXPECT_EQ(item, "");
    item = "unchanged";
    EXPECT_FALSE(queue.TryFirst(item));
    EXPECT_EQ(item, "");
    EXPECT_FALSE(queue.TryRemove("x"));
    EXPECT_FALSE(queue.TryUpdatePriority("x", 1.0f));
    EXPECT_FALSE(queue.TryGetPriority("x", priority));
    EXPECT_EQ(priority, 0.0f);
}

TEST(SimplePriorityQueueTest, NullItemsHaveTheirOwnCache) {
    int a = 0;
    SimplePriorityQueue<int*> queue;
    // A null pointer is an ordinary item here, with its own priority and its turn in the order: &a
    // at 1 leaves before null at 2.
    queue.Enqueue(nullptr, 2.0f);
    queue.Enqueue(&a, 1.0f);
    EXPECT_TRUE(queue.Contains(nullptr));
    EXPECT_EQ(queue.GetPriority(nullptr), 2.0f);
    EXPECT_EQ(queue.Dequeue(), &a);
    EXPECT_EQ(queue.Dequeue(), nullptr);
    EXPECT_FALSE(queue.Contains(nullptr));
}

// Random enqueues, dequeues, removals and priority changes against a sorted model that orders
// by (priority, arrival); removals and changes start after 2000 steps of plain traffic.
TEST(SimplePriorityQueueTest, AgreesWithAReferenceModelUnderRandomOperations) {
    // The fixed seed makes each run repeat the same operations, so a failing step number can be
    // reproduced.
    std::mt19937 random(1234);
    SimplePriorityQueue<int> queue;
    // One queued copy in the model. The vector itself is not kept sorted; priority and arrival are
    // compared when an entry is needed.
    struct Entry {
        float priority;
        long arrival;
        int item;
    };
    std::vector<Entry> model;
    long arrivals = 0;
    // Finds the copy that a lookup by item must act on, the one that arrived first whatever its
    // priority. Gives end when the item is absent.
    auto earliest = [&](int item) {
        auto best = model.end();
        for (auto it = model.begin(); it != model.end(); ++it)
            if (it->item == item && (best == model.end() || it->arrival < best->arrival)) best = it;
        return best;
    };
    // The entry the queue must hand out next. It is dereferenced just when the queue had an item,
    // which the model has been checked to agree with.
    auto front = [&] {
        return std::min_element(model.begin(), model.end(), [](const Entry& a, const Entry& b) {
            return std::tie(a.priority, a.arrival) < std::tie(b.priority, b.arrival);
        });
    };
    // In the first 2000 steps the operation is 0 to 6, four of which enqueue and three dequeue, so
    // the queue tends to grow. Later it is 0 to 9: four enqueue, three dequeue, one removes and
    // two change a priority.
    for (int step = 0; step < 20000; ++step) {
        // Plain traffic first: the item cache is built by the first lookup, mid-stream.
        const int op = static_cast<int>(random() % (step < 2000 ? 7 : 10));
        const int item = static_cast<int>(random() % 50);
        // With 8 priorities and 50 items, ties and repeated items are frequent, and those are the
        // cases where arrival order decides.
        const float priority = static_cast<float>(random() % 8);
        if (op < 4) {
            queue.Enqueue(item, priority);
            model.push_back({priority, arrivals++, item});
        } else if (op < 7) {
            int got = -1;
            const bool had = queue.TryDequeue(got);
            ASSERT_EQ(had, !model.empty());
            if (had) {
                const auto expected = front();
                ASSERT_EQ(got, expected->item) << "step " << step;
                model.erase(expected);
            }
        } else if (op < 8) {
            // Looked up before the queue is changed, so that the model's answer is independent of
            // the queue's. The iterator stays valid because the model is not touched in between.
            const auto found = earliest(item);
            ASSERT_EQ(queue.TryRemove(item), found != model.end());
            if (found != model.end()) model.erase(found);
        } else {
            const auto found = earliest(item);
            ASSERT_EQ(queue.TryUpdatePriority(item, priority), found != model.end());
            // The heap keeps the node's arrival number.
            if (found != model.end()) found->priority = priority;
        }
        ASSERT_EQ(queue.Count(), static_cast<std::int32_t>(model.size()));
    }
    ASSERT_TRUE(queue.IsValidQueue());
}

TEST(SimplePriorityQueueTest, ConcurrentProducersAndConsumersLoseNothing) {
    SimplePriorityQueue<int> queue;
    constexpr int PerThread = 5000;
    std::atomic<int> taken{0};
    std::atomic<long> sum{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&, t] {
            // The ranges do not overlap: the third producer adds 10000 to 14999. Priorities repeat
            // from 0 to 6, so the threads also compete within ties.
            for (int i = 0; i < PerThread; ++i)
                queue.Enqueue(t * PerThread + i, static_cast<float>(i % 7));
        });
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&] {
            int item = 0;
            // An empty queue does not end a consumer, since the producers may simply be behind.
            // The consumers stop when 15000 items have been counted between them, so a lost item
            // would keep them looping rather than fail a check.
            while (taken.load() < 3 * PerThread)
                if (queue.TryDequeue(item)) {
                    sum += item;
                    ++taken;
                }
        });
    for (auto& thread : threads) thread.join();
    const long n = 3 * PerThread;
    // The items are 0 to 14999, whose sum is 15000 x 14999 / 2 = 112492500. A count of 15000 with
    // a different sum would mean that wrong values came out.
    EXPECT_EQ(sum.load(), n * (n - 1) / 2);
    EXPECT_EQ(queue.Count(), 0);
}

}  // namespace
}  // namespace tessary
