#pragma once
// Hazard slots for lock-free readers of objects that a writer replaces (the logger's lists of
// output configurations): a reading thread announces the object it reads in a slot of its own,
// and the writer frees a replaced object only once no slot holds it. Slots are process-wide, a
// few per thread, handed to the next thread when one ends.
//
// An announcement must be ordered before the reader's check of the source. Where the system
// offers a process-wide memory barrier (Linux membarrier), the writer issues it before it looks
// at the slots, and a reader needs no fence of its own (a fence per read costs more than the
// rest of a suppressed log call); elsewhere each announcement carries a full fence.
#include <atomic>
#include <vector>

namespace tessary {

class HazardSlots {
  public:
    // Sources one thread can read at once (nested reads of different sources).
    static constexpr int Depth = 8;

    struct Slot {
        std::atomic<const void*> held{nullptr};
        const void* source = nullptr;
        int uses = 0;
    };

    // One thread's slots, used as a stack.
    struct Record {
        Slot slots[Depth];
        int depth = 0;  // slots in use, owning thread only
        std::atomic<bool> taken{true};
        Record* next = nullptr;  // fixed once published
    };

    // The calling thread's record.
    [[nodiscard]] static Record& Mine() {
        Record* record = current_;
        return record != nullptr ? *record : Claim();
    }
    // Publishes `object` in `slot`, ordered before the caller's next load of the source.
    static void Announce(Slot& slot, const void* object) noexcept {
        if (asymmetric_.load(std::memory_order_relaxed)) {
            slot.held.store(object, std::memory_order_relaxed);
            std::atomic_signal_fence(std::memory_order_seq_cst);
        } else {
            slot.held.store(object, std::memory_order_seq_cst);
        }
    }

    // Every object some thread holds at this moment. A writer that has replaced an object (with
    // a sequentially consistent store) may free it when it is not among these.
    static void CollectHeld(std::vector<const void*>& out);

  private:
    struct ExitHook;
    static Record& Claim();
    // Registers the process for the barrier once and sets asymmetric_; whether it works.
    static bool Barrier();
    // Registering while the process has a single thread is quick; once other threads run the
    // kernel first waits for a grace period (tens of milliseconds). So it happens at load time.
    static const bool barrierAtLoad_;

    inline static thread_local Record* current_ = nullptr;
    // Set once, before the first record is handed out, when the process-wide barrier works.
    inline static std::atomic<bool> asymmetric_{false};
    static thread_local ExitHook exitHook_;
};

// Protects the object `source` points to for the guard's lifetime. Guards on one thread end in
// the reverse order of their making; a guard taken while the thread holds one on the same source
// shares that guard's object.
template <class T>
class HazardGuard {
  public:
    HazardGuard() noexcept = default;
    explicit HazardGuard(const std::atomic<const T*>& source) {
        HazardSlots::Record& record = HazardSlots::Mine();
        if (record.depth > 0) {
            HazardSlots::Slot& top = record.slots[record.depth - 1];
            if (top.source == &source) {
                ++top.uses;
                slot_ = &top;
                record_ = &record;
                object_ = static_cast<const T*>(top.held.load(std::memory_order_relaxed));
                return;
            }
        }
        if (record.depth == HazardSlots::Depth) return;
        HazardSlots::Slot& slot = record.slots[record.depth++];
        slot.source = &source;
        slot.uses = 1;
        slot_ = &slot;
        record_ = &record;
        // Announce, then check that the source still points there: a writer that replaced it
        // in between either sees the announcement or is seen here.
        const T* current = source.load(std::memory_order_relaxed);
        for (;;) {
            HazardSlots::Announce(slot, current);
            const T* again = source.load(std::memory_order_seq_cst);
            if (again == current) break;
            current = again;
        }
        object_ = current;
    }
    ~HazardGuard() {
        if (slot_ == nullptr || --slot_->uses > 0) return;
        slot_->held.store(nullptr, std::memory_order_release);
        slot_->source = nullptr;
        --record_->depth;
    }
    HazardGuard(const HazardGuard&) = delete;
    HazardGuard& operator=(const HazardGuard&) = delete;

    // Null when nothing is protected (no source, or no slot was free).
    [[nodiscard]] const T* Get() const noexcept { return object_; }

  private:
    HazardSlots::Slot* slot_ = nullptr;
    HazardSlots::Record* record_ = nullptr;
    const T* object_ = nullptr;
};

}  // namespace tessary
