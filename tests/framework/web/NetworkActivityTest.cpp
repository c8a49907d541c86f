// The count of transfers in flight: an HTTP exchange and a file download count from their
// submission until their end has been handed on (the awaiting continuation queued for the main
// thread, the handlers raised or queued), whichever way they end; the wait gives up at its
// deadline with the count left.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "framework/threading/Task.h"
#include "framework/threading/ThreadUtility.h"
#include "framework/web/FileDownloadRequest.h"
#include "framework/web/HttpClient.h"
#include "framework/web/NetworkActivity.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/TaskPump.h"
#include "tests/support/servers/FaultServer.h"

namespace network_activity_tests {

using namespace std::chrono_literals;
using tessary::CancellationSource;
using tessary::HttpClient;
using tessary::NetworkActivity;
using tessary::Task;
using tessary::ThreadUtility;
using test_servers::FaultServer;

FaultServer& Server() {
    static FaultServer server;
    return server;
}

// About 200 ms to answer: two bytes, one every 100 ms.
std::string SlowPath() {
    return "/trickle/2?chunk=1&every=100";
}

class NetworkActivityTest : public testing_support::EngineFixture {
  protected:
    void SetUp() override {
        EngineFixture::SetUp();
        ThreadUtility::SetMainThreadId();
        ThreadUtility::InvokeAwaitingCallbacks();
        // Transfers of earlier tests have ended with their engines.
        ASSERT_EQ(NetworkActivity::WaitUntilIdle(testing_support::TaskDeadline), 0u);
    }
};

// Awaited on the main thread: 0 for a transport failure or a cancellation.
Task<long> StatusOf(HttpClient& client, std::string url, tessary::CancellationToken token) {
    try {
        co_return (co_await client.GetAsync(std::move(url), std::move(token))).status;
    } catch (const tessary::HttpRequestError&) {
        co_return 0;
    } catch (const tessary::TaskCancelled&) {
        co_return 0;
    }
}

TEST_F(NetworkActivityTest, AnExchangeCountsUntilItsContinuationIsQueuedForTheMainThread) {
    struct Case {
        const char* name;
        std::string url;
        bool cancel;
        long status;
    };
    const Case cases[] = {
        {"answered", Server().Url(SlowPath()), false, 200},
        {"refused", "http://127.0.0.1:1/", false, 0},
        {"cancelled", Server().Url("/stall/100000?after=10"), true, 0},
    };
    HttpClient client;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CancellationSource source;
        const std::size_t before = Server().Requests();
        const Task<long> task = StatusOf(client, c.url, source.get_token());
        if (c.cancel) {
            // Counted while the server holds it.
            const auto until = std::chrono::steady_clock::now() + testing_support::TaskDeadline;
            while (Server().Requests() == before && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
            EXPECT_EQ(NetworkActivity::InFlight(), 1u);
            EXPECT_EQ(NetworkActivity::WaitUntilIdle(50ms), 1u) << "a stall stays in flight";
            // The transfer counts until it stopped; the task's end (from the token here, or
            // from the stopped transfer) is then done or queued for the main thread.
            source.request_stop();
            EXPECT_EQ(NetworkActivity::WaitUntilIdle(testing_support::TaskDeadline), 0u);
            ThreadUtility::InvokeAwaitingCallbacks();
        } else {
            if (c.status != 0) {
                EXPECT_EQ(NetworkActivity::InFlight(), 1u) << "counted from the submission on";
            }
            EXPECT_EQ(NetworkActivity::WaitUntilIdle(testing_support::TaskDeadline), 0u);
            // Idle, the end is already queued: the next pump of the main thread runs it. (A
            // refused connection may end before the task is awaited, and then needs no pump.)
            if (c.status != 0) {
                EXPECT_FALSE(task.IsCompleted());
            }
            ThreadUtility::InvokeAwaitingCallbacks();
        }
        ASSERT_TRUE(task.IsCompleted());
        EXPECT_EQ(task.Result(), c.status);
    }
}

TEST_F(NetworkActivityTest, ADownloadCountsUntilItsHandlersRanOrAreQueued) {
    const testing_support::TempDir dir{"network-activity"};
    for (const bool onMainThread : {true, false}) {
        SCOPED_TRACE(onMainThread ? "handlers on the main thread" : "handlers on the transfer");
        tessary::FileDownloadRequest request(
            Server().Url(SlowPath()), (dir.Path() / (onMainThread ? "main" : "pool")).string());
        request.SetDispatchEventsInMainThread(onMainThread);
        std::atomic<bool> executed{false};
        request.Executed().Add([&executed] { executed = true; });
        request.StartDownload();
        EXPECT_EQ(NetworkActivity::InFlight(), 1u);
        EXPECT_EQ(NetworkActivity::WaitUntilIdle(testing_support::TaskDeadline), 0u);
        EXPECT_TRUE(request.Completed());
        EXPECT_EQ(request.StatusCode(), tessary::FileDownloaderStatusCode::Success);
        EXPECT_EQ(executed.load(), !onMainThread);
        ThreadUtility::InvokeAwaitingCallbacks();
        EXPECT_TRUE(executed.load());
    }
}

TEST_F(NetworkActivityTest, TheWaitEndsAtItsDeadlineWithTheCountLeftOrWhenTheLastEnds) {
    {
        NetworkActivity::Transfer first;
        NetworkActivity::Transfer second;
        EXPECT_EQ(NetworkActivity::InFlight(), 2u);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(NetworkActivity::WaitUntilIdle(20ms), 2u);
        EXPECT_GE(std::chrono::steady_clock::now() - start, 20ms);
        first.Release();
        first.Release();  // counted once
        EXPECT_EQ(NetworkActivity::InFlight(), 1u);
        // The last one ending on another thread wakes the wait long before its deadline.
        std::thread ender([&second] { second.Release(); });
        EXPECT_EQ(NetworkActivity::WaitUntilIdle(testing_support::TaskDeadline), 0u);
        ender.join();
    }
    EXPECT_EQ(NetworkActivity::InFlight(), 0u) << "released ones are not released again";
    EXPECT_EQ(NetworkActivity::WaitUntilIdle(0ms), 0u);
}

}  // namespace network_activity_tests
