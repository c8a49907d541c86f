#pragma once
// Waiting for a Task on the main thread of a test: the main-thread queue is pumped until the task
// has completed (its continuations queued there run meanwhile), up to a deadline.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "framework/threading/Task.h"
#include "framework/threading/ThreadUtility.h"

namespace testing_support {

inline constexpr std::chrono::seconds TaskDeadline{20};

// False when the deadline passed first.
template <class T>
bool PumpUntilDone(const tessary::Task<T>& task,
                   std::chrono::steady_clock::duration deadline = TaskDeadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!task.IsCompleted()) {
        if (std::chrono::steady_clock::now() > until) return false;
        tessary::ThreadUtility::InvokeAwaitingCallbacks();
        std::this_thread::yield();
    }
    return true;
}

// The task's value, or its failure rethrown; a task that does not end fails the test.
template <class T>
decltype(auto) AwaitTask(const tessary::Task<T>& task) {
    EXPECT_TRUE(PumpUntilDone(task)) << "the task did not complete";
    return task.Result();
}

}  // namespace testing_support
