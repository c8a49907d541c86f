#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/events/CallbackList.h"

using engine::CallbackList;
using engine::CallbackToken;
using engine::ConcurrentCallbackList;

namespace {

struct Listener {
    std::vector<int>* seen;
    CallbackList<int>* list;
    int id;
    void OnValue(int v) { seen->push_back(id * 100 + v); }
    void OnceThenLeave(int v) {
        seen->push_back(id * 100 + v);
        list->Remove(this, &Listener::OnceThenLeave);
    }
};

TEST(CallbackListTest, RemovesByTokenAndByObjectMethodIdentity) {
    CallbackList<int> list;
    std::vector<int> seen;
    Listener a{&seen, &list, 1}, b{&seen, &list, 2};
    auto t = list.Add([&](int v) { seen.push_back(v); });
    list.Add(&a, &Listener::OnValue);
    list.Add(&b, &Listener::OnValue);
    list.Raise(5);
    EXPECT_EQ(seen, (std::vector<int>{5, 105, 205}));
    EXPECT_TRUE(list.Remove(&a, &Listener::OnValue));
    EXPECT_FALSE(list.Remove(&a, &Listener::OnValue));
    EXPECT_FALSE(list.Remove(&b, &Listener::OnceThenLeave));  // same object, other method
    EXPECT_TRUE(list.Remove(t));
    EXPECT_FALSE(list.Remove(t));
    seen.clear();
    list.Raise(7);
    EXPECT_EQ(seen, (std::vector<int>{207}));
}

TEST(CallbackListTest, ChangesWhileRaisingTakeEffectNextRaise) {
    CallbackList<int> list;
    std::vector<int> seen;
    Listener self{&seen, &list, 1};
    CallbackToken later;
    list.Add(&self, &Listener::OnceThenLeave);
    list.Add([&](int) {
        list.Remove(later);                            // removing a later one: still called now
        list.Add([&](int v) { seen.push_back(-v); });  // added now: called next time
    });
    later = list.Add([&](int v) { seen.push_back(v); });
    list.Raise(1);
    EXPECT_EQ(seen, (std::vector<int>{101, 1}));
    seen.clear();
    list.Raise(2);
    EXPECT_EQ(seen, (std::vector<int>{-2}));
}

TEST(CallbackListTest, EmptyListRaisesNothingAndNullHandlerIsRefused) {
    CallbackList<> list;
    list.Raise();
    EXPECT_FALSE(list.Add(std::function<void()>{}));
    EXPECT_TRUE(list.Empty());
}

TEST(CallbackListTest, ConcurrentAddsAreAllKept) {
    ConcurrentCallbackList<> list;
    std::atomic<int> calls{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                list.Add([&] { calls.fetch_add(1, std::memory_order_relaxed); });
                list.Raise();
            }
        });
    for (auto& th : threads) th.join();
    calls = 0;
    list.Raise();
    EXPECT_EQ(calls.load(), 800);
}

}  // namespace
