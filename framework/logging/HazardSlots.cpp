#include "framework/logging/HazardSlots.h"

#if defined(__linux__)
#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace tessary {

namespace {

// Records are never freed: a thread that ends hands its record to the next one, so there are as
// many as threads ever ran at once.
std::atomic<HazardSlots::Record*> gRecords{nullptr};

#if defined(__linux__)
long Membarrier(int command) {
    return syscall(__NR_membarrier, command, 0U, 0);
}
#endif

// Whether the process-wide barrier is available; registers the process for it.
bool RegisterBarrier() {
#if defined(__linux__)
    const long supported = Membarrier(MEMBARRIER_CMD_QUERY);
    if (supported < 0 || (supported & MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0) return false;
    return Membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) == 0;
#else
    return false;
#endif
}

}  // namespace

// Gives the thread's record back when the thread ends.
struct HazardSlots::ExitHook {
    Record* record = nullptr;
    ExitHook() = default;
    ExitHook(const ExitHook&) = delete;
    ExitHook& operator=(const ExitHook&) = delete;
    ~ExitHook() {
        if (record == nullptr) return;
        for (Slot& slot : record->slots) {
            slot.held.store(nullptr, std::memory_order_relaxed);
            slot.source = nullptr;
            slot.uses = 0;
        }
        record->depth = 0;
        record->taken.store(false, std::memory_order_release);
        record = nullptr;
        current_ = nullptr;  // a later read on this thread claims a record again
    }
};

thread_local HazardSlots::ExitHook HazardSlots::exitHook_;

bool HazardSlots::Barrier() {
    static const bool available = [] {
        const bool registered = RegisterBarrier();
        asymmetric_.store(registered, std::memory_order_relaxed);
        return registered;
    }();
    return available;
}

const bool HazardSlots::barrierAtLoad_ = HazardSlots::Barrier();

HazardSlots::Record& HazardSlots::Claim() {
    static_cast<void>(Barrier());
    Record* claimed = nullptr;
    for (Record* r = gRecords.load(std::memory_order_acquire); r && !claimed; r = r->next) {
        if (r->taken.load(std::memory_order_relaxed)) continue;
        bool expected = false;
        if (r->taken.compare_exchange_strong(expected, true, std::memory_order_acquire,
                                             std::memory_order_relaxed))
            claimed = r;
    }
    if (claimed == nullptr) {
        claimed = new Record();
        Record* top = gRecords.load(std::memory_order_relaxed);
        do {
            claimed->next = top;
        } while (!gRecords.compare_exchange_weak(top, claimed, std::memory_order_release,
                                                 std::memory_order_relaxed));
    }
    exitHook_.record = claimed;
    current_ = claimed;
    return *claimed;
}

void HazardSlots::CollectHeld(std::vector<const void*>& out) {
#if defined(__linux__)
    // After this, every reader's announcement is visible here, or its check of the source comes
    // later and sees the replacement.
    if (asymmetric_.load(std::memory_order_relaxed)) Membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED);
#endif
    for (Record* r = gRecords.load(std::memory_order_acquire); r; r = r->next)
        for (const Slot& slot : r->slots)
            if (const void* held = slot.held.load(std::memory_order_seq_cst)) out.push_back(held);
}

}  // namespace tessary
