#pragma once
// RunOnThreadPool: CPU work for the engine's thread pool as a task, so that a coroutine on the
// main thread can hand a large piece of work (parsing an answer) to the pool and resume on the
// main thread with its result.
#include <concepts>
#include <exception>
#include <stop_token>
#include <type_traits>
#include <utility>

#include "framework/threading/Task.h"
#include "framework/threading/ThreadUtility.h"

namespace tessary {

// Runs `work` on ThreadUtility's pool. The task ends with its result or the exception it threw;
// cancelled when the pool is stopped before the work ran.
template <class F>
requires std::invocable<F&> && std::copy_constructible<F> Task<std::invoke_result_t<F&>>
RunOnThreadPool(F work) {
    using T = std::invoke_result_t<F&>;
    TaskSource<T> source;
    Task<T> task = source.GetTask();
    ThreadUtility::QueueOnThreadPool(
        [source, work = std::move(work)](const std::stop_token& stop) mutable {
            if (stop.stop_requested()) {
                source.TrySetCancelled();
                return;
            }
            try {
                if constexpr (std::is_void_v<T>) {
                    work();
                    source.TrySetResult();
                } else {
                    source.TrySetResult(work());
                }
            } catch (...) {
                source.TrySetException(std::current_exception());
            }
        });
    return task;
}

}  // namespace tessary
