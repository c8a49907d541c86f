#include "framework/logging/HazardSlots.h"

namespace tessary {

namespace {

// One thread's slots, used as a stack. Records are never freed: a thread that ends hands its
// record to the next one, so there are as many as threads ever ran at once.
struct Record {
    HazardSlots::Slot slots[HazardSlots::Depth];
    int depth = 0;  // slots in use, owning thread only
    std::atomic<bool> taken{true};
    Record* next = nullptr;  // fixed once published
};

std::atomic<Record*> gRecords{nullptr};

Record* Claim() {
    for (Record* r = gRecords.load(std::memory_order_acquire); r; r = r->next) {
        if (r->taken.load(std::memory_order_relaxed)) continue;
        bool expected = false;
        if (r->taken.compare_exchange_strong(expected, true, std::memory_order_acquire,
                                             std::memory_order_relaxed))
            return r;
    }
    auto* made = new Record();
    Record* top = gRecords.load(std::memory_order_relaxed);
    do {
        made->next = top;
    } while (!gRecords.compare_exchange_weak(top, made, std::memory_order_release,
                                             std::memory_order_relaxed));
    return made;
}

struct Binding {
    Record* record = nullptr;
    Binding() = default;
    Binding(const Binding&) = delete;
    Binding& operator=(const Binding&) = delete;
    ~Binding() {
        if (record) record->taken.store(false, std::memory_order_release);
        record = nullptr;
    }
};

thread_local Binding binding;

}  // namespace

HazardSlots::Slot* HazardSlots::Enter(const void* source, bool& shared) noexcept {
    Binding& b = binding;
    if (b.record == nullptr) b.record = Claim();
    Record& r = *b.record;
    if (r.depth > 0) {
        Slot& top = r.slots[r.depth - 1];
        if (top.source == source) {
            ++top.uses;
            shared = true;
            return &top;
        }
    }
    if (r.depth == Depth) return nullptr;
    Slot& slot = r.slots[r.depth++];
    slot.source = source;
    slot.uses = 1;
    shared = false;
    return &slot;
}

void HazardSlots::Leave(Slot* slot) noexcept {
    if (--slot->uses > 0) return;
    slot->held.store(nullptr, std::memory_order_release);
    slot->source = nullptr;
    --binding.record->depth;
}

void HazardSlots::CollectHeld(std::vector<const void*>& out) {
    for (Record* r = gRecords.load(std::memory_order_acquire); r; r = r->next)
        for (const Slot& slot : r->slots)
            if (const void* held = slot.held.load(std::memory_order_seq_cst)) out.push_back(held);
}

}  // namespace tessary
