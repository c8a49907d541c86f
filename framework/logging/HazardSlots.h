#pragma once
// Hazard slots for lock-free readers of objects that a writer replaces (the logger's lists of
// output configurations): a reading thread announces the object it reads in a slot of its own,
// and the writer frees a replaced object only once no slot holds it. Slots are process-wide, a
// few per thread, handed to the next thread when one ends.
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

    // The calling thread's slot for `source`: the one it already holds for that source (then
    // `shared` is set), else a fresh one. Null when the thread holds Depth slots already.
    [[nodiscard]] static Slot* Enter(const void* source, bool& shared) noexcept;
    static void Leave(Slot* slot) noexcept;

    // Every object some thread holds at this moment. A writer that has replaced an object (with
    // a sequentially consistent store) may free it when it is not among these.
    static void CollectHeld(std::vector<const void*>& out);
};

// Protects the object `source` points to for the guard's lifetime. Guards on one thread end in
// the reverse order of their making; a guard taken while the thread holds one on the same source
// shares that guard's object.
template <class T>
class HazardGuard {
  public:
    HazardGuard() noexcept = default;
    explicit HazardGuard(const std::atomic<const T*>& source) noexcept {
        bool shared = false;
        slot_ = HazardSlots::Enter(&source, shared);
        if (slot_ == nullptr) return;
        if (shared) {
            object_ = static_cast<const T*>(slot_->held.load(std::memory_order_relaxed));
            return;
        }
        // Announce, then check that the source still points there: a writer that replaced it
        // in between either sees the announcement or is seen here.
        const T* current = source.load(std::memory_order_relaxed);
        for (;;) {
            slot_->held.store(current, std::memory_order_seq_cst);
            const T* again = source.load(std::memory_order_seq_cst);
            if (again == current) break;
            current = again;
        }
        object_ = current;
    }
    ~HazardGuard() {
        if (slot_ != nullptr) HazardSlots::Leave(slot_);
    }
    HazardGuard(const HazardGuard&) = delete;
    HazardGuard& operator=(const HazardGuard&) = delete;

    // Null when nothing is protected (no source, or no slot was free).
    [[nodiscard]] const T* Get() const noexcept { return object_; }

  private:
    HazardSlots::Slot* slot_ = nullptr;
    const T* object_ = nullptr;
};

}  // namespace tessary
