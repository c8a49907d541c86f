#pragma once
// NetworkActivity: how many HTTP exchanges and file downloads of the process are in flight, from
// their submission until their end has been handed on (a task's continuation queued for the main
// thread, a download's handlers raised or queued). A headless run that steps frames on the
// virtual clock waits on it, so that the network takes no game time.
#include <chrono>
#include <cstddef>

namespace tessary {

class NetworkActivity {
  public:
    // One transfer in flight while it is held; the count drops at Release or destruction.
    class Transfer {
      public:
        Transfer();
        ~Transfer() { Release(); }
        Transfer(const Transfer&) = delete;
        Transfer& operator=(const Transfer&) = delete;

        // Ends this transfer's share of the count; later calls do nothing.
        void Release() noexcept;

      private:
        bool held_ = true;
    };

    [[nodiscard]] static std::size_t InFlight() noexcept;
    // Waits until nothing is in flight, at most `timeout`; the count left (0 when idle).
    static std::size_t WaitUntilIdle(std::chrono::milliseconds timeout);
};

}  // namespace tessary
